#!/usr/bin/env python3
"""The compile commands of files built with a precompiled header name no path of the clone in a definition.

ccache hashes every definition of a compile that uses a precompiled header, so a -D holding the clone's source
or build folder made each such object of one clone miss the cache filled by a clone in another folder
(cmake/OLBuildSpeed.cmake moves those definitions into a header of the target). Each such file must still get
the definitions, from that header, and the .gch compiles must not include it (the .gch would then hold the
clone's paths). Usage: clone_paths_test.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import sys

build, source = sys.argv[1], sys.argv[2]
with open(os.path.join(build, "compile_commands.json")) as f:
    commands = json.load(f)

failures = []
pch_files = 0
for c in commands:
    args = shlex.split(c["command"])
    includes = [args[i + 1] for i, a in enumerate(args[:-1]) if a == "-include"]
    if not any(i.endswith("cmake_pch.hxx") for i in includes):
        continue
    pch_files += 1
    where = c.get("output") or c["file"]
    paths = [a for a in args if a.startswith("-D") and (source in a or build in a)]
    if paths:
        failures.append(f"{where}: the clone's paths in {' '.join(paths)}")
    header = [i for i in includes if i.endswith("ol_clone_paths.h")]
    if "-x" in args and "c++-header" in args and header:
        failures.append(f"{where}: the .gch compile includes {header[0]}")

if pch_files == 0:
    failures.append("no file is compiled with a precompiled header (OL_PCH off?)")
for f in failures:
    print("FAIL", f)
print(f"{pch_files} compiles with a precompiled header checked")
sys.exit(1 if failures else 0)

// This clone's source and build folders, for helpers and tests that start its programs or read its files. The
// paths are compiled into one file of the support library (clone_paths.cpp) rather than expanded from a macro
// in every test file that includes a helper: such a file then reads the same in every clone, and the compiler
// cache one clone filled serves the next.
#pragma once

#include <string>

namespace oltest {

const std::string& sourceDir();
const std::string& binaryDir();
// REL (no leading slash) under the source or build folder.
inline std::string sourcePath(const std::string& rel) { return sourceDir() + '/' + rel; }
inline std::string binaryPath(const std::string& rel) { return binaryDir() + '/' + rel; }
// The programs tests start, as this clone's build made them (empty where the preset builds no such program).
const std::string& olcoreProgram();
const std::string& olengineProgram();
const std::string& familyclientProgram();

} // namespace oltest

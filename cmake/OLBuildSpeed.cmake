# What keeps a cold build short: the compiler cache and precompiled headers (OL_PCH). The headers are
# precompiled by default and not in the release preset, which compiles every file on its own, so that a file
# that misses an include (hidden by a precompiled header) fails there. The test programs share their
# precompiled headers, one per kind (ol_reuse_test_pch): each is 130 to 210 MB in the asan build.

include_guard(GLOBAL)

option(OL_PCH "Precompile the headers most files of a target include (ol_precompile_headers)" ON)
option(OL_UNITY "With OL_PCH: compile the files of a target in batches, one compile a batch (ol_unity_build)" ON)
set(OL_UNITY_BATCH 8 CACHE STRING "Most files of a target compiled in one batch (ol_unity_build)")

# ccache reuses a compile that used a precompiled header only when told to: the header's macros and its fresh
# time stamps (it is written just before the compile) must not count, and GCC must name the .gch in its
# preprocessed output (-fpch-preprocess). Set here, not in a user's ccache configuration, so that every clone
# and CI get hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(ol_ccache_launcher ${CCACHE_PROGRAM})
  if(OL_PCH)
    set(ol_ccache_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${ol_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ol_ccache_launcher})
endif()
# ol_precompile_headers(TARGET HEADER...): TARGET's C++ files are compiled with these headers precompiled.
# GCC names the .gch in its preprocessed output for ccache (-fpch-preprocess); a precompiled header the
# compiler cannot use (made with other flags) is a warning (-Winvalid-pch), so that a -Werror build fails
# rather than falling back silently to parsing the headers again. Only these targets get the two flags: the
# compile commands of the others, and so their cached results, stay as they were.
function(ol_precompile_headers target)
  if(OL_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    ol_pch_compile_options(${target})
  endif()
endfunction()

# ol_unity_build(TARGET [BATCH n]): TARGET's C++ files are compiled n at a time (OL_UNITY_BATCH unless given),
# each batch as one file that includes them: the headers, the precompiled header and the compiler's start are
# paid once a batch, not once a file. Only with OL_PCH, so the release preset still compiles every file on its
# own and a file that misses an include fails there. A file that cannot share a batch (a name of its own file
# scope that another file of the target defines too) is marked SKIP_UNITY_BUILD_INCLUSION before this call
# (ol_add_test: ALONE) and does not count towards the batches; nor does a file with compile options,
# definitions or include folders of its own.
function(ol_unity_build target)
  cmake_parse_arguments(A "" "BATCH" "" ${ARGN})
  if(NOT A_BATCH)
    set(A_BATCH ${OL_UNITY_BATCH})
  endif()
  if(OL_PCH AND OL_UNITY)
    # Counted at the end of the folder, once every file of the target is listed.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL ol_unity_batches [[${target}]] [[${A_BATCH}]])")
  endif()
endfunction()

# The C++ files of TARGET that may share a batch, as absolute paths, in the target's order.
function(ol_unity_candidates target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(found "")
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(cc|cpp|cxx)$")
      continue()
    endif()
    set(own "")
    foreach(p SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
              COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v ${src} ${p})
      if(v)
        set(own ON)
        break()
      endif()
    endforeach()
    if(NOT own)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${src_dir} NORMALIZE)
      list(APPEND found ${src})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(ol_unity_batches target most)
  ol_unity_candidates(${target} files)
  ol_unity_even_batches(${target} batch_ ${most} ${files})
endfunction()

# ol_unity_even_batches(TARGET PREFIX MOST FILE...): the FILEs, in their order, in batches of even size named
# PREFIX0, PREFIX1...: 17 files at most 8 a batch are 6, 6 and 5, not 8, 8 and 1. Fewer than two files make none.
function(ol_unity_even_batches target prefix most)
  set(files ${ARGN})
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  math(EXPR batches "(${count} + ${most} - 1) / ${most}")
  math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  math(EXPR last "${batches} - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR from "${i} * ${size}")
    if(from LESS count)
      list(SUBLIST files ${from} ${size} batch)
      ol_unity_add_batch(${target} ${prefix}${i} ${batch})
    endif()
  endforeach()
endfunction()

# ol_unity_add_batch(TARGET NAME FILE...): the FILEs (absolute paths) compile as one file, NAME.cpp in the
# target's build folder, which includes each of them by a path relative to itself. CMake's own batches
# (UNITY_BUILD) name each file by its absolute path, so every batch of a clone in another folder would miss the
# compiler cache; these read the same in every clone. The files stay sources of the target, marked
# HEADER_FILE_ONLY so that they are not compiled a second time on their own: AUTOMOC still scans them, and
# ninja rebuilds the batch when one changes (the compiler lists them as its dependencies). The batch's text is
# written at the end of the configuration (ol_write_unity_batches), once the target's clone paths header is
# known, and only when it changes, so that a new configuration rebuilds nothing.
function(ol_unity_add_batch target name)
  get_target_property(bin ${target} BINARY_DIR)
  set(batch ${bin}/ol_unity/${target}/${name}.cpp)
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch})
  set_property(TARGET ${target} APPEND PROPERTY OL_UNITY_BATCH_FILES ${batch})
  string(REPLACE ";" "|" files "${ARGN}")
  set_property(TARGET ${target} APPEND PROPERTY OL_UNITY_BATCH_CONTENTS "${files}")
  get_property(targets GLOBAL PROPERTY OL_UNITY_TARGETS)
  if(NOT target IN_LIST targets)
    set_property(GLOBAL APPEND PROPERTY OL_UNITY_TARGETS ${target})
    # GCC takes every file of a batch but the batch's own for a header, and a header's class that derives from
    # a class of an anonymous namespace (a test's fixture) for a fault: true of a header, not of these files.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

function(ol_write_unity_batches)
  get_property(targets GLOBAL PROPERTY OL_UNITY_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(batches ${t} OL_UNITY_BATCH_FILES)
    get_target_property(contents ${t} OL_UNITY_BATCH_CONTENTS)
    get_target_property(header ${t} OL_CLONE_PATHS_HEADER)
    foreach(batch IN ZIP_LISTS batches contents)
      cmake_path(GET batch_0 PARENT_PATH dir)
      set(text "// One compile for several files of ${t} (cmake/OLBuildSpeed.cmake: ol_unity_add_batch).\n")
      set(before "")
      if(header)
        file(RELATIVE_PATH rel ${dir} ${header})
        set(before "#include \"${rel}\"\n")
      endif()
      string(REPLACE "|" ";" files "${batch_1}")
      foreach(f IN LISTS files)
        file(RELATIVE_PATH rel ${dir} ${f})
        string(APPEND text "${before}#include \"${rel}\"\n")
      endforeach()
      set(old "")
      if(EXISTS ${batch_0})
        file(READ ${batch_0} old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${batch_0} "${text}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(ol_pch_compile_options target)
  set_property(GLOBAL APPEND PROPERTY OL_PCH_TARGETS ${target})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endfunction()

# The precompiled headers the test programs share (ol_add_test), one per kind:
#   plain  Google Test and the standard library (the engine's tests);
#   qt     plain and Qt's core classes (QT and GUI programs);
#   http   plain, cpp-httplib and nlohmann::json (programs that talk to devserver in every file).
# GCC uses a .gch only when it is compiled with the flags of the file that includes it: -fPIC or -fPIE (Qt's
# targets add -fPIC to whatever links them), the sanitizers, -g, the standard. Each kind is therefore a tiny
# program of its own, linked to the libraries whose usage requirements its users share (gtest, and Qt6::Core
# for qt), so that its compile command is theirs but for definitions and include folders, which a .gch
# does not depend on as long as its headers do not name them (the test programs' OL_* paths, Qt's QT_*_LIB).
# -pthread defines _REENTRANT, which the headers do name: pkg-config gives it to the users of portaudio and
# libnice, and so to most tests, and ol_reuse_test_pch gives it to all, and to the .gch.
# -Winvalid-pch (ol_precompile_headers) makes any other difference an error in a -Werror build.
function(ol_test_pch_target kind out)
  set(target ol_test_pch_${kind})
  if(NOT TARGET ${target})
    set(headers <gtest/gtest.h> <gmock/gmock.h> <functional> <memory> <string> <vector>)
    set(libs GTest::gtest GTest::gmock)
    if(kind STREQUAL "qt")
      list(APPEND headers <QCoreApplication> <QObject> <QString> <QByteArray>)
      list(APPEND libs Qt6::Core)
    elseif(kind STREQUAL "http")
      list(APPEND headers <nlohmann/json.hpp> <httplib.h>)
      list(APPEND libs PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
    elseif(NOT kind STREQUAL "plain")
      message(FATAL_ERROR "ol_test_pch_target: no kind ${kind}")
    endif()
    set(main ${CMAKE_BINARY_DIR}/ol_test_pch_main.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "// The program that only compiles the test programs' shared precompiled header.\nint main() { return 0; }\n")
    endif()
    add_executable(${target} EXCLUDE_FROM_ALL ${main})
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${target} PRIVATE ${libs})
    target_compile_options(${target} PRIVATE -pthread)
    ol_precompile_headers(${target} ${headers})
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# ol_reuse_test_pch(TARGET KIND): TARGET's C++ files are compiled with the test programs' shared precompiled
# header of KIND (ol_test_pch_target), with the same two flags as its own would have.
function(ol_reuse_test_pch target kind)
  if(OL_PCH)
    ol_test_pch_target(${kind} pch)
    target_precompile_headers(${target} REUSE_FROM ${pch})
    target_compile_options(${target} PRIVATE -pthread)
    ol_pch_compile_options(${target})
  endif()
endfunction()

# The paths of a clone (its source and build folders, a target's file) must stay off the command line of every
# compile: ccache rewrites the paths of include folders and files below the base folder (CCACHE_BASEDIR) but
# hashes a definition's value as it stands, so a path in a -D made each such object of a clone miss the cache
# that a clone in another folder had filled (ccache hashes every definition of a compile that uses a precompiled
# header too, since it cannot tell whether one changes what the .gch holds). At the end of the configuration
# (ol_move_clone_paths) the definitions that hold such a path leave the command lines of every target for a
# header of the target's own, which each of its C and C++ files includes first (-include); the files ccache then
# reuses across clones are those that do not expand such a macro, whose preprocessed text is the same in every
# clone. In a target with a precompiled header the header is given to the target's own files only, not to the
# .gch's compile nor to the files CMake generates (moc's): the .gch holds no path of the clone, so one cached
# .gch serves every clone. A target without one gets it on all of its files, its moc file too. A file that uses
# such a path still differs from clone to clone in its preprocessed text, which ccache hashes; ninja rebuilds a
# file when the header changes. The definitions that libraries give their users (INTERFACE_COMPILE_DEFINITIONS:
# ours, and Qt's test library, which names its user's folders) go the same way, into the user's header.
function(ol_clone_path_definitions defs out)
  set(paths "")
  foreach(d IN LISTS defs)
    foreach(p "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}" "$<TARGET_FILE" "$<TARGET_PROPERTY:SOURCE_DIR>"
              "$<TARGET_PROPERTY:BINARY_DIR>")
      string(FIND "${d}" "${p}" at)
      if(at GREATER_EQUAL 0)
        list(APPEND paths "${d}")
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

function(ol_project_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ol_project_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# The path definitions TARGET gets from the libraries of ours it links, directly or through their links.
function(ol_linked_clone_paths target out)
  set(found "")
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  while(queue)
    list(POP_FRONT queue lib)
    if(NOT lib OR lib MATCHES "^\\$<" OR NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      ol_clone_path_definitions("${defs}" paths)
      if(paths)
        list(APPEND found ${paths})
        # An imported library's paths too (Qt's test library names its user's folders).
        set_property(GLOBAL APPEND PROPERTY OL_PATH_GIVERS ${lib})
      endif()
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(ol_move_clone_paths)
  get_property(pch_targets GLOBAL PROPERTY OL_PCH_TARGETS)
  ol_project_targets(${CMAKE_SOURCE_DIR} targets)
  # Read every target's inherited paths before any library's are taken off.
  foreach(t IN LISTS targets)
    ol_linked_clone_paths(${t} inherited_${t})
  endforeach()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    if(NOT defs)
      set(defs "")
    endif()
    ol_clone_path_definitions("${defs}" own)
    set(paths ${own} ${inherited_${t}})
    list(REMOVE_DUPLICATES paths)
    if(NOT paths)
      continue()
    endif()
    list(REMOVE_ITEM defs ${own})
    set_property(TARGET ${t} PROPERTY COMPILE_DEFINITIONS "${defs}")
    set(text "// Paths of this clone for ${t}'s files (cmake/OLBuildSpeed.cmake: ol_move_clone_paths).\n")
    foreach(d IN LISTS paths)
      string(REGEX REPLACE "^([^=]*)=(.*)$" "#define \\1 \\2" line "${d}")
      string(APPEND text "${line}\n")
    endforeach()
    get_target_property(bin ${t} BINARY_DIR)
    set(header ${bin}/CMakeFiles/${t}.dir/ol_clone_paths.h)
    file(GENERATE OUTPUT ${header} CONTENT "${text}" TARGET ${t})
    set_property(TARGET ${t} PROPERTY OL_CLONE_PATHS_HEADER ${header})
    if(t IN_LIST pch_targets)
      get_target_property(src_dir ${t} SOURCE_DIR)
      get_target_property(sources ${t} SOURCES)
      # A batch includes the header before each of its files (ol_write_unity_batches); the batched files
      # themselves are not compiled on their own.
      get_target_property(batches ${t} OL_UNITY_BATCH_FILES)
      foreach(src IN LISTS sources)
        if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(c|cc|cpp|cxx)$" OR src IN_LIST batches)
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${src_dir})
        get_property(batched SOURCE ${src} TARGET_DIRECTORY ${t} PROPERTY HEADER_FILE_ONLY)
        if(batched)
          continue()
        endif()
        set_property(SOURCE ${src} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS -include ${header})
      endforeach()
    else()
      target_compile_options(${t} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:SHELL:-include ${header}>")
    endif()
  endforeach()
  get_property(givers GLOBAL PROPERTY OL_PATH_GIVERS)
  list(REMOVE_DUPLICATES givers)
  foreach(t IN LISTS givers)
    get_target_property(defs ${t} INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      ol_clone_path_definitions("${defs}" own)
      if(own)
        list(REMOVE_ITEM defs ${own})
        set_property(TARGET ${t} PROPERTY INTERFACE_COMPILE_DEFINITIONS "${defs}")
      endif()
    endif()
  endforeach()
endfunction()

if(OL_PCH)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ol_move_clone_paths)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ol_write_unity_batches)
endif()

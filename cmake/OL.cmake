# Helpers that keep adding a library, a test or a benchmark to a two-line change.

include_guard(GLOBAL)

# Adds DIR when it holds a CMakeLists.txt (folders appear as their features land).
function(ol_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder of the current folder that holds a CMakeLists.txt, in name order.
function(ol_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Settings every library of ours shares. A shared library exports every symbol (default visibility), so it
# needs no export macro, and CMake's <name>_EXPORTS definition is left off: the sources do not use it and it
# would make a shared build's compile commands differ from a static one's (no shared compiler cache).
function(ol_library_properties name)
  if(OL_SHARED_LIBS)
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  endif()
endfunction()

# ol_add_library(NAME [DIRS dir...] [PUBLIC_INCLUDE dir...] [LIBS lib...] [PUBLIC_LIBS lib...])
# A library of every .c/.cpp below DIRS (default: the current folder): static, or shared when OL_SHARED_LIBS is on.
# LIBS are linked PRIVATE: what the library's sources use stays out of its users' include path. PUBLIC_LIBS are the
# few whose headers the library's own public headers include; its users see those too. A user that includes
# a library's header names that library in its own links.
function(ol_add_library name)
  cmake_parse_arguments(A "" "" "DIRS;PUBLIC_INCLUDE;LIBS;PUBLIC_LIBS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c ${d}/*.h ${d}/*.hpp)
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} ${OL_LIBRARY_TYPE} ${srcs})
  ol_library_properties(${name})
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
  if(A_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS})
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# The folder of the modules loaded on first use (platform/module): every program of the build finds them there.
set(OL_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)

# ol_add_module(NAME [LIBS lib...]): a module loaded on first use (platform/module/OLModule.h; FFmpeg's by
# engine/pjmedia-av) of every .cpp in the current folder, built into OL_MODULE_DIR. It sees the platform headers
# (for the Qt-only interfaces it implements) and links LIBS alone: none of our libraries, which a static build
# keeps inside each program.
function(ol_add_module name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} MODULE ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # Every symbol resolved at link time, so a missing library shows in the build, not at first use. Not in the
  # clang fuzz build: there the sanitizer runtime lives in the program, and a module leaves its symbols open.
  if(NOT OL_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${OL_MODULE_DIR})
endfunction()

# ol_add_test(NAME [DIR dir] [LIBS lib...] [QT] [GUI] [HTTP] [SERIAL] [LABELS l...])
# One test program from every *_test.cpp in DIR (default: the current folder), run through CTest
# one case at a time. QT gives it a QCoreApplication main, GUI a QApplication main (offscreen).
# HTTP: every file talks to devserver over HTTP and JSON: the program links cpp-httplib and nlohmann::json, and
# precompiles them too (a program that is not QT or GUI).
# Every case is labelled with the tests/ folder it lives in (engine, e2e, core...), so a preset can pick areas.
# SERIAL runs each case alone (real-time media measurements).
# The files of a program are compiled in batches (ol_unity_build); ALONE names the files (in DIR) that are
# compiled on their own, since a name of their file scope is one another file of the program defines too.
function(ol_add_test name)
  cmake_parse_arguments(A "QT;GUI;HTTP;SERIAL" "DIR" "LIBS;LABELS;ALONE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ol_test_support GTest::gtest GTest::gmock)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE ol_testmain_gui)
  elseif(A_QT)
    target_link_libraries(${name} PRIVATE ol_testmain_qt)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Google Test (and Qt's core classes in a Qt test, cpp-httplib and nlohmann::json in an HTTP one) precompiled
  # once for every program of the kind (ol_test_pch_target). A program of a single file does without: loading
  # the .gch (some 0.7 s) for its moc file too costs what the one file saves.
  if(A_HTTP)
    if(A_QT OR A_GUI)
      message(FATAL_ERROR "ol_add_test(${name}): HTTP is for plain C++ programs, not QT or GUI ones")
    endif()
    target_link_libraries(${name} PRIVATE PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
  endif()
  foreach(f IN LISTS A_ALONE)
    if(NOT EXISTS ${A_DIR}/${f})
      message(FATAL_ERROR "ol_add_test(${name}): no file ${f} in ${A_DIR}")
    endif()
    set_source_files_properties(${A_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  list(LENGTH srcs count)
  if(count GREATER 1)
    if(A_QT OR A_GUI)
      ol_reuse_test_pch(${name} qt)
    elseif(A_HTTP)
      ol_reuse_test_pch(${name} http)
    else()
      ol_reuse_test_pch(${name} plain)
    endif()
    ol_unity_build(${name})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${A_DIR})
  string(REGEX REPLACE "/.*" "" area "${rel}")
  # SERIAL: the program's tests play media in real time and measure what arrives; they run alone, since a
  # machine saturated by other tests delays their threads past what the measured bounds allow.
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${A_LABELS};${area}" RUN_SERIAL ${serial})
endfunction()

# ol_add_bench(NAME SOURCES... [LIBS lib...]): a Google Benchmark program, built always, run on demand.
function(ol_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ol_test_support benchmark::benchmark)
  # Shared helpers are included as "support/...".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# ol_add_fuzz(NAME SOURCES... [LIBS lib...]): a libFuzzer target (only in the OL_FUZZ clang build).
function(ol_add_fuzz name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# What keeps a cold build short: the compiler cache and precompiled headers (OL_PCH). The headers are
# precompiled by default and not in the release preset, which compiles every file on its own, so that a file
# that misses an include (hidden by a precompiled header) fails there. The test programs share their
# precompiled headers, one per kind (ol_reuse_test_pch): each is 130 to 210 MB in the asan build.

include_guard(GLOBAL)

option(OL_PCH "Precompile the headers most files of a target include (ol_precompile_headers)" ON)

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

function(ol_pch_compile_options target)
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

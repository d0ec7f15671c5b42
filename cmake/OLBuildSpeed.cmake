# What keeps a cold build short: the compiler cache and precompiled headers (OL_PCH). The headers are
# precompiled by default and not in the release preset, which compiles every file on its own, so that a file
# that misses an include (hidden by a precompiled header) fails there.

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
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
  endif()
endfunction()

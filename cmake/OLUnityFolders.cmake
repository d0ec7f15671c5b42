# Batches that keep to one folder (ol_unity_build_by_folder), for the application's screens.
#
# A screen's file says `using namespace <Feature>Style;` at file scope, and every feature's style header names its
# own kMargin, titleFont() and the like. In a batch of ol_unity_build (OLBuildSpeed.cmake) such a directive stays
# in force for the files after it, so a file of the next feature would see two features' names: ambiguous where
# they are alike, and, worse, a call could silently pick another feature's overload. Here a batch holds files of
# one folder only, which share a feature and its style header, and of those only files with the same
# using-directives; batches are even in size, at most OL_UNITY_BATCH files. A file that is alone in its folder, or marked SKIP_UNITY_BUILD_INCLUSION before the call (a file-scope
# name that another file of its folder defines too), is compiled on its own. Like ol_unity_build, on only with
# OL_PCH and OL_UNITY, so the release preset still compiles every file on its own.
include_guard(GLOBAL)

function(ol_unity_build_by_folder target)
  if(NOT OL_PCH OR NOT OL_UNITY)
    return()
  endif()
  # The folders are counted at the end of the CMakeLists.txt, once every file of the target is listed.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL ol_unity_folder_batches [[${target}]] [[${OL_UNITY_BATCH}]])")
endfunction()

function(ol_unity_folder_batches target most)
  ol_unity_candidates(${target} sources)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(path IN LISTS sources)
    cmake_path(GET path PARENT_PATH folder)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${src_dir})
    # Files of one folder whose using-directives differ (ContactStyle against ContactStyle::Search) do not share
    # a batch either.
    file(STRINGS ${path} directives REGEX "^using namespace [A-Za-z0-9_:]+;")
    list(SORT directives)
    string(MD5 spaces "${directives}")
    string(SUBSTRING ${spaces} 0 6 spaces)
    string(MAKE_C_IDENTIFIER "f_${folder}_${spaces}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key} "")
    endif()
    list(APPEND files_${key} ${path})
  endforeach()
  foreach(key IN LISTS folders)
    ol_unity_even_batches(${target} ${key}_ ${most} ${files_${key}})
  endforeach()
endfunction()

# ol_test_support: the helpers the tests and the benchmarks share (tests/support): waiting, free ports, two SIP
# endpoints, programs started by a test. Mostly headers; what needs cpp-httplib, nlohmann::json or <regex> is
# compiled once here (tests/support/*.cpp), not in every test that includes them. Every test program links it
# (ol_add_test), and so does every benchmark (ol_add_bench).

include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json REQUIRED)
# Plain C++ only (the engine's tests have no Qt); qt_main.cpp is the Qt tests' main (tests/CMakeLists.txt).
add_library(ol_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/sip_devserver.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/regex_groups.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/child_log.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/clone_paths.cpp)
target_include_directories(ol_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
# This clone's folders and the programs tests start, compiled into clone_paths.cpp alone: a test that asks for them
# (clone_paths.h) reads the same in every clone, so another clone's build reuses its cached object.
target_compile_definitions(ol_test_support PRIVATE OL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" OL_BINARY_DIR="${CMAKE_BINARY_DIR}"
  OL_OLCORE="$<$<TARGET_EXISTS:olcore_tool>:$<TARGET_FILE:olcore_tool>>"
  OL_OLENGINE="$<$<TARGET_EXISTS:olengine>:$<TARGET_FILE:olengine>>"
  OL_FAMILYCLIENT="$<$<TARGET_EXISTS:familyclient>:$<TARGET_FILE:familyclient>>")
# SipDevServer answers with nlohmann::json: a program that reads the answers has the library's headers.
target_link_libraries(ol_test_support PUBLIC nlohmann_json::nlohmann_json PRIVATE PkgConfig::HTTPLIB)
# Its headers ports.h and sip_chat_flood.h use asio: its users get asio's one configuration.
target_link_libraries(ol_test_support PUBLIC ol_asio)

# The command-line flag parser of our programs.
add_library(strell_cli STATIC ${CMAKE_CURRENT_LIST_DIR}/cli.cpp)
target_link_libraries(strell_cli PUBLIC strell_util)

strell_test(cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp LIBS strell_cli)

add_executable(bench_global ${CMAKE_CURRENT_LIST_DIR}/global_bench.cpp)
target_link_libraries(bench_global PRIVATE strell_test_support)

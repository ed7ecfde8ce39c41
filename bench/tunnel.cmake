add_executable(bench_tunnel ${CMAKE_CURRENT_LIST_DIR}/tunnel_bench.cpp)
target_link_libraries(bench_tunnel PRIVATE strell_test_support)

# The "aead" cipher against OpenSSL's raw ChaCha20-Poly1305, and the salt filter's cost per salt.
add_executable(bench_aead ${CMAKE_CURRENT_LIST_DIR}/aead_bench.cpp)
target_link_libraries(bench_aead PRIVATE strell_aead benchmark::benchmark)

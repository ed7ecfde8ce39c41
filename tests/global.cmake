# Global mode end to end in network namespaces of the test's own (needs root).
strell_test(global_process_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/global_process_test.cpp LIBS strell_test_support)

# strell's command line: flags, option record, build strings and banner.
# The build strings are empty unless given at configure time, e.g. -DSTRELL_VERSION=1.2.0.
set(STRELL_VERSION "" CACHE STRING "strell build string: version")
set(STRELL_TAG "" CACHE STRING "strell build string: tag")
set(STRELL_COMMIT "" CACHE STRING "strell build string: commit")
set(STRELL_BRANCH "" CACHE STRING "strell build string: branch")
set(STRELL_BUILD_TIME "" CACHE STRING "strell build string: build time")

add_library(strell_options STATIC ${CMAKE_CURRENT_LIST_DIR}/options.cpp ${CMAKE_CURRENT_LIST_DIR}/build.cpp)
target_link_libraries(strell_options PUBLIC strell_cli)
target_compile_definitions(strell_options PRIVATE
  STRELL_VERSION="${STRELL_VERSION}" STRELL_TAG="${STRELL_TAG}" STRELL_COMMIT="${STRELL_COMMIT}"
  STRELL_BRANCH="${STRELL_BRANCH}" STRELL_BUILD_TIME="${STRELL_BUILD_TIME}")

strell_test(options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp LIBS strell_options)

/*
 * Checks the process figures against the clock and the descriptor limit the system reports, then
 * opens and closes descriptors to see the count move with them.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include "pkg/metrics/process_test_figures.h"

namespace metrics {
namespace {

TEST(ProcessFigures, FollowTheProcess) {
  auto before = processFigures();
  ASSERT_EQ(before.size(), 5u);
  EXPECT_GE(before["process_cpu_seconds_total"], 0);
  EXPECT_NEAR(before["process_start_time_seconds"], static_cast<double>(std::time(nullptr)), 600)
      << "this test process started moments ago";
  EXPECT_GT(before["process_resident_memory_bytes"], 1024 * 1024);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(before["process_max_fds"], static_cast<double>(limit.rlim_cur));

  // A pipe takes two descriptors, so the count must rise by exactly 2 and be back at its first
  // value once both ends are closed.
  int extra[2];
  ASSERT_EQ(pipe(extra), 0);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"] + 2) << "exactly the descriptors in use";
  close(extra[0]);
  close(extra[1]);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"]);
}

}  // namespace
}  // namespace metrics

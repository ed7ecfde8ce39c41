#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>

#include "pkg/metrics/process_test_figures.h"

namespace metrics {
namespace {

TEST(ProcessFigures, FollowTheProcess) {
  auto before = processFigures();
  EXPECT_FALSE(before.contains("process_max_fds")) << "no descriptor limit on Windows";
  EXPECT_GE(before["process_cpu_seconds_total"], 0);
  EXPECT_NEAR(before["process_start_time_seconds"], static_cast<double>(std::time(nullptr)), 600)
      << "this test process started moments ago";
  EXPECT_GT(before["process_resident_memory_bytes"], 1024 * 1024);
}

// Where the system counts handles the figure follows them exactly; where it does not (Wine answers
// 0) the figure is left out rather than shown as 0.
TEST(ProcessFigures, OpenHandlesFollowTheProcessOrAreLeftOut) {
  DWORD counted = 0;
  const bool counts = GetProcessHandleCount(GetCurrentProcess(), &counted) && counted > 0;
  auto before = processFigures();
  ASSERT_EQ(before.contains("process_open_fds"), counts);
  if (!counts) return;
  HANDLE extra[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_NE(extra[0], nullptr);
  ASSERT_NE(extra[1], nullptr);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"] + 2) << "exactly the handles in use";
  CloseHandle(extra[0]);
  CloseHandle(extra[1]);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"]);
}

}  // namespace
}  // namespace metrics

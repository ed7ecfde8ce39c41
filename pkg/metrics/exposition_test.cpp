#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>

#include <ctime>

#include "pkg/metrics/exposition.h"
#include "pkg/metrics/histogram.h"
#include "pkg/metrics/process.h"

namespace metrics {
namespace {

TEST(Exposition, RendersHelpTypeAndEscapedSamples) {
  std::array<std::atomic<uint64_t>, 2> counts{};
  counts[1] = 3;
  std::vector<Family> families = {
      Single("a_total", "Back\\slash and\nline feed.", Type::Counter, 9007199254740992.0),  // 2^53, plain digits
      ByReason("b_total", "By reason.", std::array<const char*, 2>{"plain", "quo\"te\\d\nx"}, counts),
      Family{"c", "No samples yet.", Type::Gauge, {}},
  };
  EXPECT_EQ(Render(families),
            "# HELP a_total Back\\\\slash and\\nline feed.\n"
            "# TYPE a_total counter\n"
            "a_total 9007199254740992\n"
            "# HELP b_total By reason.\n"
            "# TYPE b_total counter\n"
            "b_total{reason=\"plain\"} 0\n"
            "b_total{reason=\"quo\\\"te\\\\d\\nx\"} 3\n"
            "# HELP c No samples yet.\n"
            "# TYPE c gauge\n");
}

TEST(Histogram, RendersCumulativeBucketsSumAndCount) {
  using namespace std::chrono_literals;
  Histogram h({0.5, 1});
  for (auto d : {250ms, 500ms, 1000ms, 2000ms}) h.Observe(d);  // a value on a bound belongs to that bucket
  EXPECT_EQ(Render({h.Snapshot("x_seconds", "X.")}),
            "# HELP x_seconds X.\n"
            "# TYPE x_seconds histogram\n"
            "x_seconds_bucket{le=\"0.5\"} 2\n"
            "x_seconds_bucket{le=\"1\"} 3\n"
            "x_seconds_bucket{le=\"+Inf\"} 4\n"
            "x_seconds_sum 3.75\n"
            "x_seconds_count 4\n");
}

std::map<std::string, double> processFigures() {
  std::map<std::string, double> out;
  for (const Family& f : ProcessFamilies()) {
    EXPECT_EQ(f.type, f.name.ends_with("_total") ? Type::Counter : Type::Gauge) << f.name;
    EXPECT_EQ(f.samples.size(), 1u) << f.name;
    out[f.name] = f.samples.at(0).value;
  }
  return out;
}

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

  int extra[2];
  ASSERT_EQ(pipe(extra), 0);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"] + 2) << "exactly the descriptors in use";
  close(extra[0]);
  close(extra[1]);
  EXPECT_EQ(processFigures()["process_open_fds"], before["process_open_fds"]);
}

}  // namespace
}  // namespace metrics

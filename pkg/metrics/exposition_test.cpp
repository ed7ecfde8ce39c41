/*
 * Compares Render's whole output with literal text, first for hand-built families and then for a
 * histogram snapshot, so line order, escaping and number format are all pinned.
 */
#include <gtest/gtest.h>

#include "pkg/metrics/exposition.h"
#include "pkg/metrics/histogram.h"

namespace metrics {
namespace {

TEST(Exposition, RendersHelpTypeAndEscapedSamples) {
  // The first count stays 0 to show that a reason never counted still gets its line.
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
  // Two values land at or below 0.5, one in the bucket up to 1 and one beyond: 2, 1, 1 per bucket,
  // rendered cumulatively as 2, 3, 4. The sum is 0.25 + 0.5 + 1 + 2 = 3.75.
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

}  // namespace
}  // namespace metrics

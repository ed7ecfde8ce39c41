/*
 * Counts durations per bucket with relaxed atomics and turns the counts into cumulative samples
 * only when Snapshot is called, so Observe touches just one bucket and the sum.
 */
#include "pkg/metrics/histogram.h"

#include <algorithm>

#include "pkg/util/error.h"

namespace metrics {

Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(std::make_unique<std::atomic<uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::Observe(std::chrono::nanoseconds duration) {
  double seconds = std::chrono::duration<double>(duration).count();
  // Finds the first bound not below the value: with bounds {0.5, 1}, 0.5 s gives index 0 and 2 s
  // gives index 2, the extra +Inf slot.
  size_t bucket = static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin());
  counts_[bucket].fetch_add(1, std::memory_order_relaxed);
  // A negative duration adds 0, as its unsigned conversion would be a huge number; it is still
  // counted in a bucket.
  sumNanoseconds_.fetch_add(static_cast<uint64_t>(std::max<int64_t>(duration.count(), 0)), std::memory_order_relaxed);
}

Family Histogram::Snapshot(std::string name, std::string help) const {
  Family family{std::move(name), std::move(help), Type::Histogram, {}};
  uint64_t cumulative = 0;
  for (size_t i = 0; i <= bounds_.size(); ++i) {
    cumulative += counts_[i].load(std::memory_order_relaxed);
    std::string le = i < bounds_.size() ? util::Sprintf("%g", bounds_[i]) : "+Inf";
    family.samples.push_back(Sample{{{"le", le}}, static_cast<double>(cumulative), "_bucket"});
  }
  family.samples.push_back(
      Sample{{}, static_cast<double>(sumNanoseconds_.load(std::memory_order_relaxed)) / 1e9, "_sum"});
  // Taken from the running total rather than a counter of its own, so it equals the +Inf bucket
  // even while other threads observe.
  family.samples.push_back(Sample{{}, static_cast<double>(cumulative), "_count"});
  return family;
}

std::vector<double> SessionBuckets() { return {0.1, 0.5, 1, 5, 10, 30, 60, 300, 900, 3600}; }
std::vector<double> HandshakeBuckets() { return {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5}; }

}  // namespace metrics

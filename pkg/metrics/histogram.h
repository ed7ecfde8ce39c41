#pragma once
// A Prometheus histogram of durations in seconds, observed lock-free from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pkg/metrics/exposition.h"

namespace metrics {

class Histogram {
 public:
  // `bounds`: the upper bounds of the buckets in seconds, ascending; a +Inf bucket follows them.
  explicit Histogram(std::vector<double> bounds);

  void Observe(std::chrono::nanoseconds duration);

  // The family as read now: cumulative "_bucket" samples labelled le="…", then "_sum" and "_count".
  Family Snapshot(std::string name, std::string help) const;

 private:
  const std::vector<double> bounds_;
  std::unique_ptr<std::atomic<uint64_t>[]> counts_;  // per bucket, not cumulative; the last is +Inf
  std::atomic<uint64_t> sumNanoseconds_{0};
};

// Buckets for a whole session (0.1 s to an hour) and for a tunnel handshake (5 ms to 5 s).
std::vector<double> SessionBuckets();
std::vector<double> HandshakeBuckets();

}  // namespace metrics

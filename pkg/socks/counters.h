#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "pkg/metrics/histogram.h"
#include "pkg/socks/outcomes.h"

namespace socks {

// Live figures of the client's proxy, read by the diagnostics and metrics pages. Sessions update
// them with relaxed operations: each figure stands alone and readers need no order between them.
struct ProxyCounters {
  std::atomic<int64_t> sessionsInFlight{0};
  std::atomic<uint64_t> sessionsServed{0};
  std::atomic<uint64_t> bytesIn{0};   // application to gateway, counted as relayed
  std::atomic<uint64_t> bytesOut{0};  // gateway to application, counted as relayed
  std::array<std::atomic<uint64_t>, kClientFailureNames.size()> failures{};  // by ClientFailure
  metrics::Histogram sessionSeconds{metrics::SessionBuckets()};              // every session, accept to close
  metrics::Histogram handshakeSeconds{metrics::HandshakeBuckets()};          // gateway dial to its granted request

  void Failed(ClientFailure reason) { failures[static_cast<size_t>(reason)].fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace socks

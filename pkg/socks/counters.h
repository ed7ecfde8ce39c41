#pragma once
#include <atomic>
#include <cstdint>

namespace socks {

// Live figures of the client's proxy, read by the diagnostics pages.
struct ProxyCounters {
  std::atomic<int64_t> sessionsInFlight{0};
  std::atomic<uint64_t> sessionsServed{0};
  std::atomic<uint64_t> bytesIn{0};   // application to gateway
  std::atomic<uint64_t> bytesOut{0};  // gateway to application
};

// The process-wide counters of the client's proxy.
ProxyCounters& GetProxyCounters();

}  // namespace socks

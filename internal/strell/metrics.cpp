#include "internal/strell/metrics.h"

#include "pkg/metrics/exposition.h"
#include "pkg/metrics/process.h"
#include "pkg/socks/counters.h"

namespace strell {

std::string ClientMetricsText(const socks::ProxyCounters& c) {
  using metrics::Single;
  using metrics::Type;
  auto value = [](const auto& counter) { return static_cast<double>(counter.load(std::memory_order_relaxed)); };
  std::vector<metrics::Family> families = {
      Single("strell_client_sessions_in_flight", "Connections to the local proxy being handled.", Type::Gauge,
             value(c.sessionsInFlight)),
      Single("strell_client_sessions_served_total", "Connections to the local proxy that have ended.", Type::Counter,
             value(c.sessionsServed)),
      Single("strell_client_bytes_in_total", "Bytes relayed from applications to the gateway.", Type::Counter,
             value(c.bytesIn)),
      Single("strell_client_bytes_out_total", "Bytes relayed from the gateway to applications.", Type::Counter,
             value(c.bytesOut)),
      metrics::ByReason("strell_client_failures_total", "Sessions that failed before relaying, by reason.",
                        socks::kClientFailureNames, c.failures),
  };
  for (auto& f : metrics::ProcessFamilies()) families.push_back(std::move(f));
  return metrics::Render(families);
}

}  // namespace strell

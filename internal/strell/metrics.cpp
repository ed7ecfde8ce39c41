#include "internal/strell/metrics.h"

#include "pkg/buildinfo/build.h"
#include "pkg/metrics/exposition.h"
#include "pkg/metrics/process.h"
#include "pkg/socks/counters.h"

namespace strell {

std::string ClientMetricsText(const socks::ProxyCounters& c) {
  using metrics::Single;
  using metrics::Type;
  auto value = [](const auto& counter) { return static_cast<double>(counter.load(std::memory_order_relaxed)); };
  std::vector<metrics::Family> families = {
      metrics::Family{"strell_build_info",
                      "The build of this strell: always 1, with the build strings as labels.",
                      Type::Gauge,
                      {metrics::Sample{buildinfo::InfoLabels(buildinfo::ThisBuild()), 1}}},
      Single("strell_client_sessions_in_flight", "Connections to the local proxy being handled.", Type::Gauge,
             value(c.sessionsInFlight)),
      Single("strell_client_sessions_served_total", "Connections to the local proxy that have ended.", Type::Counter,
             value(c.sessionsServed)),
      Single("strell_client_received_bytes_total", "Bytes received from applications and relayed to the gateway.",
             Type::Counter, value(c.bytesIn)),
      Single("strell_client_sent_bytes_total", "Bytes relayed from the gateway and sent to applications.",
             Type::Counter, value(c.bytesOut)),
      metrics::ByReason("strell_client_failures_total", "Sessions that failed before relaying, by reason.",
                        socks::kClientFailureNames, c.failures),
      c.sessionSeconds.Snapshot("strell_client_session_duration_seconds",
                                "How long connections to the local proxy lasted, from accept to close."),
      c.handshakeSeconds.Snapshot("strell_client_handshake_duration_seconds",
                                  "Time from dialling the gateway to its grant of the request, for granted requests."),
  };
  for (auto& f : metrics::ProcessFamilies()) families.push_back(std::move(f));
  return metrics::Render(families);
}

}  // namespace strell

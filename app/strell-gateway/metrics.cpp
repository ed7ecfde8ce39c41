#include "app/strell-gateway/metrics.h"

#include "pkg/buildinfo/build.h"
#include "pkg/metrics/exposition.h"
#include "pkg/metrics/process.h"
#include "pkg/metrics/serve.h"

namespace gateway {

std::string MetricsText(const Counters& c) {
  using metrics::Single;
  using metrics::Type;
  auto value = [](const auto& counter) { return static_cast<double>(counter.load(std::memory_order_relaxed)); };
  std::vector<metrics::Family> families = {
      metrics::Family{"strell_gateway_build_info",
                      "The build of this strell-gateway: always 1, with the build strings as labels.",
                      Type::Gauge,
                      {metrics::Sample{buildinfo::InfoLabels(buildinfo::ThisBuild()), 1}}},
      Single("strell_gateway_sessions_in_flight", "Tunnel connections being handled, handshake included.", Type::Gauge,
             value(c.inflightConn)),
      Single("strell_gateway_authenticated_sessions_in_flight", "Sessions past the token check, being handled.",
             Type::Gauge, value(c.inflightAccept)),
      Single("strell_gateway_sessions_served_total", "Tunnel connections that have ended, whatever their outcome.",
             Type::Counter, value(c.served)),
      Single("strell_gateway_session_errors_total", "Tunnel connections that ended with an error.", Type::Counter,
             value(c.errors)),
      Single("strell_gateway_panics_total", "Tunnel connections ended by an unexpected exception.", Type::Counter,
             value(c.panics)),
      Single("strell_gateway_received_bytes_total", "Bytes received from clients and relayed to their targets.",
             Type::Counter, value(c.bytesIn)),
      Single("strell_gateway_sent_bytes_total", "Bytes relayed from targets and sent to their clients.", Type::Counter,
             value(c.bytesOut)),
      metrics::ByReason("strell_gateway_refusals_total", "Sessions the gateway refused, by reason.",
                        socks::kRefusalNames, c.refusals),
      metrics::ByReason("strell_gateway_handshake_failures_total",
                        "Handshakes that ended before a request was read, by reason.", socks::kHandshakeFailureNames,
                        c.handshakeFailures),
      c.sessionSeconds.Snapshot("strell_gateway_session_duration_seconds",
                                "How long tunnel connections lasted, from accept to close."),
      c.handshakeSeconds.Snapshot("strell_gateway_handshake_duration_seconds",
                                  "Time from accepting a tunnel connection to accepting its token."),
  };
  for (auto& f : metrics::ProcessFamilies()) families.push_back(std::move(f));
  return metrics::Render(families);
}

util::Error ServeMetrics(const std::string& address, std::shared_ptr<const Counters> counters,
                         std::shared_ptr<util::Logger> log) {
  return metrics::Serve(
      address, [counters] { return MetricsText(*counters); }, std::move(log));
}

}  // namespace gateway

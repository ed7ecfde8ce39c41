#include "app/strell-gateway/metrics.h"

#include <thread>

#include "pkg/httpserve/bind.h"
#include "pkg/httpserve/bounded_server.h"
#include "pkg/httpserve/not_found.h"
#include "pkg/metrics/exposition.h"
#include "pkg/metrics/process.h"

namespace gateway {

std::string MetricsText(const Counters& c) {
  using metrics::Single;
  using metrics::Type;
  auto value = [](const auto& counter) { return static_cast<double>(counter.load(std::memory_order_relaxed)); };
  std::vector<metrics::Family> families = {
      Single("strell_gateway_sessions_in_flight", "Tunnel connections being handled, handshake included.",
             Type::Gauge, value(c.inflightConn)),
      Single("strell_gateway_authenticated_sessions_in_flight", "Sessions past the token check, being handled.",
             Type::Gauge, value(c.inflightAccept)),
      Single("strell_gateway_sessions_served_total", "Tunnel connections that have ended, whatever their outcome.",
             Type::Counter, value(c.served)),
      Single("strell_gateway_session_errors_total", "Tunnel connections that ended with an error.", Type::Counter,
             value(c.errors)),
      Single("strell_gateway_panics_total", "Tunnel connections ended by an unexpected exception.", Type::Counter,
             value(c.panics)),
      Single("strell_gateway_bytes_in_total", "Bytes relayed from clients to their targets.", Type::Counter,
             value(c.bytesIn)),
      Single("strell_gateway_bytes_out_total", "Bytes relayed from targets to their clients.", Type::Counter,
             value(c.bytesOut)),
      metrics::ByReason("strell_gateway_refusals_total", "Sessions the gateway refused, by reason.",
                        socks::kRefusalNames, c.refusals),
      metrics::ByReason("strell_gateway_handshake_failures_total",
                        "Handshakes that ended before a request was read, by reason.", socks::kHandshakeFailureNames,
                        c.handshakeFailures),
      metrics::ByReason("strell_gateway_proxy_header_refusals_total",
                        "Connections closed before a valid PROXY protocol header from a trusted balancer, by reason.",
                        socks::kProxyRefusalNames, c.proxyRefusals),
      Single("strell_gateway_redis_errors_total",
             "Commands to the fleet's Redis that failed: unreachable, no reply within 500 ms, or an error reply.",
             Type::Counter, value(c.redisErrors)),
      Single("strell_gateway_redis_up", "1 while the fleet's Redis answers; 0 when it does not, or without --redis.",
             Type::Gauge, value(c.redisUp)),
  };
  for (auto& f : metrics::ProcessFamilies()) families.push_back(std::move(f));
  return metrics::Render(families);
}

util::Error ServeMetrics(const std::string& address, std::shared_ptr<const Counters> counters,
                         std::shared_ptr<util::Logger> log, Serving serving) {
  auto server = std::make_shared<httpserve::BoundedServer>();
  server->Get("/metrics", [counters](const httplib::Request&, httplib::Response& res) {
    res.set_content(MetricsText(*counters), metrics::kContentType);
  });
  server->Get("/healthz", [serving](const httplib::Request&, httplib::Response& res) {
    const bool up = serving();
    res.status = up ? 200 : 503;
    res.set_content(up ? "serving\n" : "not serving\n", "text/plain");
  });
  httpserve::AnswerNotFoundInPlainText(*server);
  const std::string bound = httpserve::LoopbackByDefault(address);
  if (auto bind = httpserve::Bind(*server, bound, *log, "metrics"); bind.err) return util::Error::Wrap(bind.err, "metrics: ");
  log->Infof("metrics listen %s", bound.c_str());
  std::thread([server, log, bound] {
    server->listen_after_bind();
    log->Errorf("metrics on %s stopped", bound.c_str());
  }).detach();
  return {};
}

}  // namespace gateway

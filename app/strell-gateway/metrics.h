#pragma once
// The gateway's "/metrics" page: its counters and the process's figures in the Prometheus text
// format, served on an address of its own.
#include <functional>
#include <memory>
#include <string>

#include "app/strell-gateway/policies.h"

namespace gateway {

// The page as read at this moment.
std::string MetricsText(const Counters& counters);

// Whether the gateway takes new sessions, for a load balancer's health check.
using Serving = std::function<bool()>;

// Binds `address` (127.0.0.1 when it names no host) and answers "GET /metrics" there for the rest
// of the process, on threads of its own, and "GET /healthz" with 200 while `serving` says so, else
// 503; any other path is not found. Fails when it cannot bind.
util::Error ServeMetrics(
    const std::string& address, std::shared_ptr<const Counters> counters, std::shared_ptr<util::Logger> log,
    Serving serving = [] { return true; });

}  // namespace gateway

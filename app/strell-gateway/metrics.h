#pragma once
// The gateway's "/metrics" page: its counters and the process's figures in the Prometheus text
// format, served on an address of its own.
#include <memory>
#include <string>

#include "app/strell-gateway/policies.h"

namespace gateway {

// The page as read at this moment.
std::string MetricsText(const Counters& counters);

// Binds `address` (127.0.0.1 when it names no host) and answers "GET /metrics" there for the rest
// of the process, on threads of its own; any other path is not found. Fails when it cannot bind.
util::Error ServeMetrics(const std::string& address, std::shared_ptr<const Counters> counters,
                         std::shared_ptr<util::Logger> log);

}  // namespace gateway

#pragma once
// The gateway's "/metrics" page: its counters and the process's figures in the Prometheus text
// format, served on an address of its own.
#include <memory>
#include <string>

#include "app/strell-gateway/policies.h"

namespace gateway {

// The page as read at this moment.
std::string MetricsText(const Counters& counters);

// Serves the page on `address` as metrics::Serve does.
util::Error ServeMetrics(const std::string& address, std::shared_ptr<const Counters> counters,
                         std::shared_ptr<util::Logger> log);

}  // namespace gateway

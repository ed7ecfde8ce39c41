#pragma once
// The client's "/metrics" page on the control endpoint: the local proxy's counters and the
// process's figures in the Prometheus text format.
#include <string>

#include "pkg/socks/counters.h"

namespace strell {

// The page as read at this moment.
std::string ClientMetricsText(const socks::ProxyCounters& counters);

}  // namespace strell

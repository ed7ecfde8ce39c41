#pragma once
// Diagnostics pages of the control server under "/debug/pprof/". They show only figures of this
// process and never its command line, which carries the token.
#include <httplib.h>

#include <memory>

#include "pkg/socks/counters.h"

namespace strell {

// Adds the index and its pages, the counters page showing `counters`; other paths under the prefix
// stay not found.
void AddDiagnosticsPages(httplib::Server& server, std::shared_ptr<const socks::ProxyCounters> counters);

}  // namespace strell

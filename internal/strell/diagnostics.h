#pragma once
// Diagnostics pages of the control server under "/debug/pprof/". They show only figures of this
// process and never its command line, which carries the token.
#include <httplib.h>

namespace strell {

// Adds the index and its pages; other paths under the prefix stay not found.
void AddDiagnosticsPages(httplib::Server& server);

}  // namespace strell

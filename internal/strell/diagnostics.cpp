#include "internal/strell/diagnostics.h"

#include <string>

#include "internal/strell/process_report.h"
#include "pkg/socks/counters.h"
#include "pkg/util/error.h"

namespace strell {
namespace {

constexpr const char* kIndex = R"(<html>
<head>
<title>/debug/pprof/</title>
</head>
<body>
/debug/pprof/
<br>
<p>Diagnostic pages of this build:</p>
<ul>
<li><a href="counters">counters</a>: sessions in flight, sessions served and bytes relayed each way by the local proxy; threads and resident memory of the process</li>
<li><a href="/metrics">/metrics</a>: the same counters, failures by reason and the process's memory and descriptors, in the Prometheus text format</li>
<li><a href="malloc">malloc</a>: the allocator's own report (glibc malloc_info, XML)</li>
</ul>
</body>
</html>
)";

std::string counters(const socks::ProxyCounters& c) {
  return util::Sprintf(
      "# bytes_in: application to gateway; bytes_out: gateway to application (counted as relayed)\n"
      "sessions_in_flight %lld\nsessions_served %llu\nbytes_in %llu\nbytes_out %llu\n"
      "threads %s\nresident_bytes %lld\n",
      static_cast<long long>(c.sessionsInFlight.load()), static_cast<unsigned long long>(c.sessionsServed.load()),
      static_cast<unsigned long long>(c.bytesIn.load()), static_cast<unsigned long long>(c.bytesOut.load()),
      ProcessThreads().c_str(), ResidentBytes());
}

}  // namespace

void AddDiagnosticsPages(httplib::Server& server, std::shared_ptr<const socks::ProxyCounters> figures) {
  // Patterns are regular expressions matched against the whole path.
  server.Get("/debug/pprof/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kIndex, "text/html; charset=utf-8");
  });
  server.Get("/debug/pprof/counters", [figures](const httplib::Request&, httplib::Response& res) {
    res.set_content(counters(*figures), "text/plain; charset=utf-8");
  });
  server.Get("/debug/pprof/malloc", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(AllocatorReport(), "text/xml; charset=utf-8");
  });
}

}  // namespace strell

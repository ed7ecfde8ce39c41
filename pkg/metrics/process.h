#pragma once
// The process's own figures, read from the system (Linux's /proc, the Windows process API) when a
// scrape asks for them: CPU time, start time, resident memory, descriptors in use and the
// descriptor limit.
#include <vector>

#include "pkg/metrics/exposition.h"

namespace metrics {

// process_cpu_seconds_total, process_start_time_seconds, process_resident_memory_bytes,
// process_open_fds and process_max_fds, under the names Prometheus clients give them. A figure that cannot be read is
// left out rather than shown as 0.
std::vector<Family> ProcessFamilies();

}  // namespace metrics

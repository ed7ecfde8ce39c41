// The process's figures from the Windows process API. Windows has no descriptor limit, so
// process_max_fds is left out; process_open_fds counts the process's handles where the system
// counts them.
#include "pkg/metrics/process.h"

#include <windows.h>

#include <psapi.h>

#include <optional>

namespace metrics {
namespace {

double seconds(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) / 1e7;  // 100 ns units
}

// FILETIME counts from 1601; the Unix epoch is 11644473600 s later.
constexpr double kUnixEpochAfter1601 = 11644473600.0;

}  // namespace

std::vector<Family> ProcessFamilies() {
  std::vector<Family> families;
  auto add = [&](std::optional<double> value, const char* name, const char* help, Type type = Type::Gauge) {
    if (value) families.push_back(Single(name, help, type, *value));
  };
  HANDLE self = GetCurrentProcess();
  FILETIME created, exited, kernel, user;
  const bool times = GetProcessTimes(self, &created, &exited, &kernel, &user);
  add(times ? std::optional(seconds(kernel) + seconds(user)) : std::nullopt, "process_cpu_seconds_total",
      "Total user and system CPU time spent in seconds.", Type::Counter);
  add(times ? std::optional(seconds(created) - kUnixEpochAfter1601) : std::nullopt, "process_start_time_seconds",
      "Start time of the process since the Unix epoch in seconds.");
  PROCESS_MEMORY_COUNTERS memory{};
  const bool counted = GetProcessMemoryInfo(self, &memory, sizeof memory);
  add(counted ? std::optional(static_cast<double>(memory.WorkingSetSize)) : std::nullopt,
      "process_resident_memory_bytes", "Resident memory size in bytes.");
  // A process always holds some handles: a count of 0 is a system that does not count them (Wine).
  DWORD handles = 0;
  add(GetProcessHandleCount(self, &handles) && handles > 0 ? std::optional(static_cast<double>(handles)) : std::nullopt,
      "process_open_fds", "Number of open file descriptors.");
  return families;
}

}  // namespace metrics

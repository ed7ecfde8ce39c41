#include "pkg/metrics/process.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace metrics {
namespace {

// The second field of /proc/self/statm is the resident set in pages.
std::optional<double> residentBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Entries of /proc/self/fd, leaving out the descriptor that lists them.
std::optional<double> openDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  const std::string own = std::to_string(dirfd(dir));
  double count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.' && own != entry->d_name) ++count;
  }
  closedir(dir);
  return count;
}

std::optional<double> descriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<double>(limit.rlim_cur);
}

// Fields of /proc/self/stat after the command name (which may hold blanks and parentheses): the
// state is fields[0], so utime (field 14 of proc(5)) is fields[11], stime fields[12] and starttime
// fields[19], all in clock ticks.
std::optional<std::vector<std::string>> statFields() {
  std::ifstream file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 20) return std::nullopt;
  return fields;
}

std::optional<double> cpuSeconds(const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return std::nullopt;
  return (std::stod((*fields)[11]) + std::stod((*fields)[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Boot time ("btime" of /proc/stat) plus the process's start in ticks after boot.
std::optional<double> startTime(const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return std::nullopt;
  std::ifstream stat("/proc/stat");
  for (std::string key; stat >> key;) {
    if (key != "btime") continue;
    double boot = 0;
    if (!(stat >> boot)) return std::nullopt;
    return boot + std::stod((*fields)[19]) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

}  // namespace

std::vector<Family> ProcessFamilies() {
  std::vector<Family> families;
  auto add = [&](std::optional<double> value, const char* name, const char* help, Type type = Type::Gauge) {
    if (value) families.push_back(Single(name, help, type, *value));
  };
  auto fields = statFields();
  add(cpuSeconds(fields), "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
      Type::Counter);
  add(startTime(fields), "process_start_time_seconds", "Start time of the process since the Unix epoch in seconds.");
  add(residentBytes(), "process_resident_memory_bytes", "Resident memory size in bytes.");
  add(openDescriptors(), "process_open_fds", "Number of open file descriptors.");
  add(descriptorLimit(), "process_max_fds", "Maximum number of open file descriptors (the soft limit).");
  return families;
}

}  // namespace metrics

/*
 * Reads memory use, open descriptors and the descriptor limit afresh on each ProcessFamilies()
 * call, each through a helper that returns nullopt on failure, and turns the values obtained into
 * gauges.
 */
#include "pkg/metrics/process.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <optional>

namespace metrics {
namespace {

// The second field of /proc/self/statm is the resident set in pages.
std::optional<double> residentBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  // A file that did not open fails this extraction too, so one test covers both cases.
  if (!(statm >> size >> resident)) return std::nullopt;
  // Pages to bytes: 1000 resident pages of 4096 bytes give 4096000.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Entries of /proc/self/fd, leaving out the descriptor that lists them.
std::optional<double> openDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  // Entry names are descriptor numbers in decimal, so the listing's own descriptor is compared as
  // text.
  const std::string own = std::to_string(dirfd(dir));
  double count = 0;
  while (const dirent* entry = readdir(dir)) {
    // The dot test skips the "." and ".." entries.
    if (entry->d_name[0] != '.' && own != entry->d_name) ++count;
  }
  closedir(dir);
  return count;
}

std::optional<double> descriptorLimit() {
  rlimit limit{};
  // An unlimited process has no figure to report; RLIM_INFINITY as a number would read as a real
  // limit.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<double>(limit.rlim_cur);
}

}  // namespace

std::vector<Family> ProcessFamilies() {
  std::vector<Family> families;
  auto add = [&](std::optional<double> value, const char* name, const char* help) {
    // A missing value drops the whole family, HELP and TYPE lines included.
    if (value) families.push_back(Single(name, help, Type::Gauge, *value));
  };
  add(residentBytes(), "process_resident_memory_bytes", "Resident memory size in bytes.");
  add(openDescriptors(), "process_open_fds", "Number of open file descriptors.");
  add(descriptorLimit(), "process_max_fds", "Maximum number of open file descriptors (the soft limit).");
  return families;
}

}  // namespace metrics

// Linux's /proc and glibc's malloc_info.
#include "internal/strell/process_report.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace strell {
namespace {

// The value of a "Name:   value" line of /proc/self/status, or "" when missing.
std::string processStatus(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    size_t start = line.find_first_not_of(" \t", name.size() + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

}  // namespace

std::string ProcessThreads() { return processStatus("Threads"); }

long long ResidentBytes() {
  std::string rss = processStatus("VmRSS");  // "1234 kB"
  return std::atoll(rss.c_str()) * 1024;
}

std::string AllocatorReport() {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  if (!out) return "";
  malloc_info(0, out);
  std::fclose(out);
  std::string report(data, size);
  std::free(data);
  return report;
}

}  // namespace strell

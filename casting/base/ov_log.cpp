/*
 * Drops calls above the threshold, then passes format and arguments on to the host's function or,
 * while none is set, to a printer for standard output. The only shared state is the atomic
 * function pointer, so a hook can be installed while other threads log.
 */
#include "casting/base/ov_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace ovra {

namespace {

std::atomic<OvraSenderTraceFunc> g_host_trace{nullptr};

// Until the host installs its function, lines go to standard output.
void consolePrinter(int level, const char* format, va_list args) {
  char text[1024];
  vsnprintf(text, sizeof(text), format, args);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char line[1200];
  // A message longer than 1023 characters is cut in text; line has room for that plus the stamp
  // and level name, so the line feed survives.
  size_t n = ovLogFormatConsoleLine(line, sizeof(line), local, level, text);
  fwrite(line, 1, n, stdout);
  fflush(stdout);
}

}  // namespace

void ovLogPrint(int level, const char* format, ...) {
  if (level > kOvLogThreshold) return;
  va_list args;
  va_start(args, format);
  // Loaded once, so the null test and the call use the same function.
  OvraSenderTraceFunc host = g_host_trace.load(std::memory_order_acquire);
  if (host != nullptr) {
    host(level, format, args);
  } else {
    consolePrinter(level, format, args);
  }
  va_end(args);
}

void ovLogSetTrace(OvraSenderTraceFunc func) {
  if (func != nullptr) g_host_trace.store(func, std::memory_order_release);
}

const char* ovLogLevelName(int level) {
  // Indexed by level, so the order must follow OvLogLevel.
  static const char* const kNames[] = {"NOUSE", "CRIT", "ERROR", "WARN", "INFO", "DEBUG", "DETAIL"};
  if (level < 0 || level > OV_LOG_DETAIL) return "UNKNOWN";
  return kNames[level];
}

const char* ovLogBaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

size_t ovLogFormatConsoleLine(char* out, size_t size, const std::tm& when, int level, const char* text) {
  char stamp[64];
  snprintf(stamp, sizeof(stamp), "%d/%d/%d %d:%d:%d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
           when.tm_hour, when.tm_min, when.tm_sec);
  int n = snprintf(out, size, "[%s] [%s]:%s\n", stamp, ovLogLevelName(level), text);
  if (n < 0) return 0;
  // snprintf returns the length it needed, not what it stored: a 30-character line in a 10-byte
  // buffer gives 9.
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

}  // namespace ovra

// Test builds record the trace sink's lines in ovra::LogCapture: defined in the test program, these take
// the place of libZelog.so's functions for every caller in the process.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "casting/base/testing/log_capture.h"
#include "casting/platform/zelog/zelog.h"

namespace {

// Drops the "file:line (Class::function) " prefix, so tests compare the message itself.
std::string WithoutPrefix(const std::string& line) {
  size_t close = line.find(") ");
  return close == std::string::npos ? line : line.substr(close + 2);
}

}  // namespace

extern "C" void trace_fun(unsigned level, const char* fmt, va_list args) {
  char text[8192];
  std::vsnprintf(text, sizeof text, fmt, args);
  ovra::LogCapture::instance().add(static_cast<int>(level), WithoutPrefix(text));
}

extern "C" void trace(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  trace_fun(static_cast<unsigned>(level), fmt, args);
  va_end(args);
}

extern "C" void logModuleInitByConfigFileW(const wchar_t*, const wchar_t*) {}

#pragma once
// Log facility of the casting protocol stack. Every line starts with "<file>(<line>): ".

#include <cstdarg>
#include <cstddef>
#include <ctime>

// The host's trace function: level, printf-style format and its arguments.
using OvraSenderTraceFunc = void (*)(int level, const char* format, va_list args);

namespace ovra {

enum OvLogLevel {
  OV_LOG_NOUSE = 0,
  OV_LOG_CRIT = 1,
  OV_LOG_ERROR = 2,
  OV_LOG_WARN = 3,
  OV_LOG_INFO = 4,
  OV_LOG_DEBUG = 5,
  OV_LOG_DETAIL = 6,
};

// Calls at a level above the threshold are never output.
constexpr int kOvLogThreshold = OV_LOG_DEBUG;

void ovLogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Routes every line to the host's function from now on; null leaves the current hook in place.
void ovLogSetTrace(OvraSenderTraceFunc func);

// "NOUSE", "CRIT", ... "DETAIL"; "UNKNOWN" out of range.
const char* ovLogLevelName(int level);

// The part of a source path after its last separator.
const char* ovLogBaseName(const char* path);

// The console printer's line: "[y/m/d h:m:s] [LEVEL]:text\n", numbers without leading zeros.
// Returns the length written (cut to the buffer).
size_t ovLogFormatConsoleLine(char* out, size_t size, const std::tm& when, int level, const char* text);

#define OV_LOG(level, fmt, ...) \
  ::ovra::ovLogPrint((level), "%s(%d): " fmt, ::ovra::ovLogBaseName(__FILE__), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

}  // namespace ovra

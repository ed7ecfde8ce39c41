#pragma once

// Log lines of the reverse-input library: through the trace sink, prefixed "file:line (Class::function) ".

#include <string>

#include "casting/base/ov_log.h"
#include "casting/platform/zelog/zelog.h"

// "Class::function" out of a compiler's pretty function text ("void Ns::Class::function(int)").
std::string ReverseTraceFunction(const char* pretty);

#define REVERSE_TRACE(level, fmt, ...)                                                                   \
  trace((level), "%s:%d (%s) " fmt, ovra::ovLogBaseName(__FILE__), __LINE__,                               \
        ReverseTraceFunction(__PRETTY_FUNCTION__).c_str() __VA_OPT__(, ) __VA_ARGS__)

// Trace levels.
constexpr int kTraceError = 2;
constexpr int kTraceWarn = 3;
constexpr int kTraceInfo = 4;
constexpr int kTraceDebug = 5;

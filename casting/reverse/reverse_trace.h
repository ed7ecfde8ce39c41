#pragma once

// Log lines of the reverse-input library: through the trace sink, prefixed "file:line (Class::function) ".

#include <cstddef>
#include <string>
#include <string_view>

#include "casting/platform/zelog/zelog.h"

// Where "Class::function" lies in a compiler's pretty function text ("void Ns::Class::function(int)").
struct TraceFunctionSpan {
  size_t offset = 0;
  size_t length = 0;
};

// Worked out at compile time, so that a line costs no allocation and a line the sink drops costs no parsing.
constexpr TraceFunctionSpan ReverseTraceFunctionSpan(std::string_view text) {
  // The name ends at the parameter list; it starts after the return type, the last blank outside
  // template brackets before it.
  size_t end = text.find('(');
  if (end == std::string_view::npos) end = text.size();
  size_t begin = 0;
  int depth = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '<') ++depth;
    if (text[i] == '>') --depth;
    if (text[i] == ' ' && depth == 0) begin = i + 1;
  }
  std::string_view name = text.substr(begin, end - begin);
  // Keep the last two parts: "Class::function" (namespaces dropped).
  size_t last = name.rfind("::");
  if (last != std::string_view::npos && last > 0) {
    size_t previous = name.rfind("::", last - 1);
    if (previous != std::string_view::npos) begin += previous + 2;
  }
  return {begin, end - begin};
}

// The part of a source path after its last separator.
constexpr const char* ReverseTraceBaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return path.data() + (slash == std::string_view::npos ? 0 : slash + 1);
}

// "Class::function" out of a pretty function text, as a line shows it.
std::string ReverseTraceFunction(const char* pretty);

#define REVERSE_TRACE(level, fmt, ...)                                                             \
  do {                                                                                             \
    static constexpr TraceFunctionSpan kTraceSpan = ReverseTraceFunctionSpan(__PRETTY_FUNCTION__); \
    static constexpr const char* kTraceFile = ReverseTraceBaseName(__FILE__);                      \
    trace((level), "%s:%d (%.*s) " fmt, kTraceFile, __LINE__, static_cast<int>(kTraceSpan.length), \
          __PRETTY_FUNCTION__ + kTraceSpan.offset __VA_OPT__(, ) __VA_ARGS__);                     \
  } while (false)

// Trace levels.
constexpr int kTraceError = 2;
constexpr int kTraceWarn = 3;
constexpr int kTraceInfo = 4;
constexpr int kTraceDebug = 5;

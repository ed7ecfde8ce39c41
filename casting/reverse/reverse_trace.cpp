#include "casting/reverse/reverse_trace.h"

std::string ReverseTraceFunction(const char* pretty) {
  const std::string_view text(pretty);
  const TraceFunctionSpan span = ReverseTraceFunctionSpan(text);
  return std::string(text.substr(span.offset, span.length));
}

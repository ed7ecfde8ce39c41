#include "casting/reverse/reverse_trace.h"

#include <string_view>

std::string ReverseTraceFunction(const char* pretty) {
  std::string_view text(pretty);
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
    if (previous != std::string_view::npos) name.remove_prefix(previous + 2);
  }
  return std::string(name);
}

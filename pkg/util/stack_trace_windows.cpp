// Return addresses only: a static MinGW program carries no symbols the system could name.
#include "pkg/util/stack_trace.h"

#include <windows.h>

#include <cstdio>

namespace util {

std::string StackTrace() {
  void* frames[32];
  const USHORT n = CaptureStackBackTrace(0, 32, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%p\n", frames[i]);
    out += line;
  }
  return out;
}

}  // namespace util

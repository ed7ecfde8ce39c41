// glibc's backtrace, with the symbols it can name.
#include "pkg/util/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace util {

std::string StackTrace() {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; symbols && i < n; ++i) out += std::string(symbols[i]) + "\n";
  free(symbols);
  return out;
}

}  // namespace util

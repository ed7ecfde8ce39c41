#include "casting/addon/src/napi_check.h"

#include <cstdio>
#include <cstdlib>

namespace addon {

void NapiFatal(const char* file, int line, const char* call) {
  std::fprintf(stderr, "[Err] %s:%d: %s\n", file, line, call);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(1);
}

}  // namespace addon

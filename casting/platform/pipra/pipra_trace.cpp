// The pipeline's trace: through the function the host hands over, standard error until then.
#include <atomic>
#include <cstdio>

#include "casting/platform/pipra/pipra.h"

namespace {
std::atomic<PipraTraceFun> traceFun{nullptr};
}

void set_pipra_tracefun(PipraTraceFun fun) { traceFun = fun; }

void pipra_trace(unsigned level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (const PipraTraceFun fun = traceFun.load()) {
    fun(level, fmt, args);
  } else {
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
  }
  va_end(args);
}

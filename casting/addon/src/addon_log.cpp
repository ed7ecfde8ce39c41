#include "casting/addon/src/addon_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "casting/base/ov_log.h"

namespace addon {

namespace {
// The same threshold as the protocol stack's console: level 6 is never printed.
constexpr int kThreshold = 5;
}  // namespace

void AddonLogPrint(int level, const char* format, ...) {
  if (level > kThreshold) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char line[1200];
  const size_t length = ovra::ovLogFormatConsoleLine(line, sizeof(line), local, level, text);
  fwrite(line, 1, length, stdout);
  fflush(stdout);
}

}  // namespace addon

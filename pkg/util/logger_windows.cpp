// Log times on Windows, whose strftime writes a zone name for %z; no journal to log to.
#include "pkg/util/logger.h"

#include <cstdio>
#include <ctime>

namespace util {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

std::string LogTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char stamp[40];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // The local time read back as if it were UTC differs from now by the zone's offset.
  std::tm asUtc = local;
  long long offset = static_cast<long long>(_mkgmtime(&asUtc) - now) / 60;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", sign, offset / 60 % 100, offset % 60);
  return std::string(stamp, n) + zone;
}

bool StderrIsJournal() { return false; }

}  // namespace util

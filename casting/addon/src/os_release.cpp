#include "casting/addon/src/os_release.h"

#include <sys/utsname.h>

#include <cstdio>

namespace addon {
namespace {
constexpr int kOldestSupported = 509;  // supported: above 5.9
}  // namespace

int KernelReleaseId(const std::string& release) {
  unsigned major = 0, minor = 0;
  char dot = 0;
  if (std::sscanf(release.c_str(), "%3u%c%3u", &major, &dot, &minor) != 3 || dot != '.') return -1;
  return static_cast<int>(major * 100 + minor);
}

int DetectIsOsSupported() {
  utsname system{};
  if (uname(&system) != 0) return 0;
  const int releaseId = KernelReleaseId(system.release);
  if (releaseId < 0) return 0;
  std::printf("Current system releaseId is :%d\n", releaseId);
  std::fflush(stdout);
  return releaseId > kOldestSupported ? 1 : 0;
}

}  // namespace addon

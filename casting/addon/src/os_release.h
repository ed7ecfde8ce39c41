// detectIsOsSupported on Linux: the kernel release stands for the Windows release id. A system is supported
// when its kernel is 5.10 or newer (Debian 11's kernel, the oldest of a Debian release still maintained).
#pragma once

#include <string>

namespace addon {

// major * 100 + minor of a kernel release text such as "6.1.0-28-amd64" (601); -1 when it does not start
// with "major.minor".
int KernelReleaseId(const std::string& release);

// Reads this system's kernel release, prints "Current system releaseId is :%d\n" and returns 1 when the
// release id is above 509, else 0 (also when the release cannot be read).
int DetectIsOsSupported();

}  // namespace addon

// Normalised-to-pixel mapping of absolute mouse input.
#include "casting/platform/desktop/virtual_desktop_mapping.h"

#include <algorithm>
#include <cmath>

namespace platform {

int NormalisedToPixel(int normalised, int extent) {
  if (extent <= 1) return 0;
  const int clamped = std::clamp(normalised, 0, 65535);
  return static_cast<int>(std::lround(clamped * static_cast<double>(extent - 1) / 65535.0));
}

}  // namespace platform

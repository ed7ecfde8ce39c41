/*
 * Fills a buffer from the Windows system generator, or aborts the process.
 */
#include "pkg/util/random.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace util {

void RandomBytes(std::span<uint8_t> out) {
  while (!out.empty()) {
    // BCryptGenRandom takes a 32-bit length, so a longer span is filled in several calls.
    const size_t chunk = std::min<size_t>(out.size(), std::numeric_limits<ULONG>::max());
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(chunk), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      std::abort();  // no random source: nothing secure can be done
    out = out.subspan(chunk);
  }
}

}  // namespace util

// The salt filter's settings from the environment: three lines of the input stand for the
// capacity, false-positive rate and slot values; settings that parse and leave a ring of modest
// size are built and used.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pkg/cipher/aead/salt_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string values[3];
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (auto& value : values) {
    size_t end = rest.find('\n');
    value = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  auto lookup = [&](const char* name) -> const char* {
    if (std::strcmp(name, "VEDORIZEZI_SF_CAPACITY") == 0) return values[0].c_str();
    if (std::strcmp(name, "VEDORIZEZI_SF_FPR") == 0) return values[1].c_str();
    if (std::strcmp(name, "VEDORIZEZI_SF_SLOT") == 0) return values[2].c_str();
    return nullptr;
  };
  auto settings = aead::ParseSaltFilterSettings(lookup);
  if (settings.err || settings.value.capacity <= 0) return 0;
  // A ring is the operator's choice of memory; only small ones are worth building here.
  auto perSlot = aead::SizeFilter(settings.value.capacity / settings.value.slots, settings.value.fpr);
  if (settings.value.slots > 64 || perSlot.bytes * static_cast<double>(settings.value.slots) > (1 << 20)) return 0;
  aead::BloomRing ring(settings.value);
  const uint8_t salt[32] = {7};
  ring.Add(salt);
  if (!ring.Test(salt)) __builtin_trap();
  return 0;
}

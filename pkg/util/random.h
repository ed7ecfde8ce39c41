#pragma once
#include <cstdint>
#include <span>

namespace util {
// Fills `out` from the kernel's cryptographic random source.
void RandomBytes(std::span<uint8_t> out);
}  // namespace util

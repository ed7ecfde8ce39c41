#pragma once
#include <span>
#include <cstdint>

namespace util {
// Fills `out` from the kernel's cryptographic random source.
void RandomBytes(std::span<uint8_t> out);
}  // namespace util

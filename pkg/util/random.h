#pragma once
#include <cstdint>
#include <span>

namespace util {
// Fills `out` from the system's cryptographic random source (getrandom, BCryptGenRandom).
void RandomBytes(std::span<uint8_t> out);
}  // namespace util

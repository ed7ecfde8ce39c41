#pragma once
// 64-bit FNV-1 and FNV-1a with the published offset basis and prime.
#include <cstdint>
#include <span>

namespace aead {

uint64_t Fnv1_64(std::span<const uint8_t> data);
uint64_t Fnv1a_64(std::span<const uint8_t> data);

}  // namespace aead

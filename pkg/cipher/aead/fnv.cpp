/*
 * Computes 64-bit FNV hashes, wrapping modulo 2^64; only the order of multiply and xor separates
 * the two, and empty input returns the offset basis.
 */
#include "pkg/cipher/aead/fnv.h"

namespace aead {
namespace {
constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;
}  // namespace

uint64_t Fnv1_64(std::span<const uint8_t> data) {
  uint64_t h = kOffsetBasis;
  for (uint8_t b : data) {
    h *= kPrime;
    h ^= b;
  }
  return h;
}

uint64_t Fnv1a_64(std::span<const uint8_t> data) {
  uint64_t h = kOffsetBasis;
  for (uint8_t b : data) {
    h ^= b;
    h *= kPrime;
  }
  return h;
}

}  // namespace aead

#pragma once
// Byte-for-byte table substitution in place, vectorised where the CPU allows it.
#include <array>
#include <cstdint>
#include <span>

namespace simple {

using SubstituteTable = std::array<uint8_t, 256>;
using SubstituteFn = void (*)(std::span<uint8_t> bytes, const SubstituteTable& table);

// Replaces every byte b by table[b], with the fastest path this CPU runs (chosen on the first call).
void Substitute(std::span<uint8_t> bytes, const SubstituteTable& table);

// One implementation and whether this CPU runs it.
struct SubstitutePath {
  const char* name;
  SubstituteFn fn;
  bool supported;
};

// Every implementation, fastest first; the last one, "portable", runs everywhere.
std::span<const SubstitutePath> SubstitutePaths();

}  // namespace simple

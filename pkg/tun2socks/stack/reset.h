#pragma once
// The reset that refuses a TCP segment no connection takes (lwIP answers IPv4 segments itself; the
// capture layer refuses IPv6 with this).
#include <cstdint>
#include <span>
#include <vector>

namespace stack {

// A whole IPv4 or IPv6 packet carrying the reset for `packet` (a whole IPv4 or IPv6 TCP packet
// without extension headers), addressed back to its sender; empty when `packet` is itself a
// reset or is malformed.
std::vector<uint8_t> ResetFor(std::span<const uint8_t> packet);

}  // namespace stack

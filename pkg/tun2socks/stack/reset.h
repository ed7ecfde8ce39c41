#pragma once
// The reset that refuses a TCP segment no connection takes: a SYN to an IPv6 destination, or a
// segment of a flow the address translation does not know.
#include <cstdint>
#include <span>
#include <vector>

namespace stack {

// A whole IPv4 or IPv6 packet carrying the reset for `packet` (a whole IPv4 or IPv6 TCP packet
// without extension headers), addressed back to its sender; empty when `packet` is itself a
// reset or is malformed.
std::vector<uint8_t> ResetFor(std::span<const uint8_t> packet);

}  // namespace stack

#pragma once
// Internet checksum helpers (RFC 1071) for the packets the capture layer builds itself.
#include <cstdint>
#include <span>

namespace stack {

// A one's complement sum folded to 16 bits.
uint16_t Fold(uint32_t sum);
uint16_t Checksum(std::span<const uint8_t> data, uint32_t sum = 0);
uint32_t PseudoHeaderSum(std::span<const uint8_t> ipHeader, uint8_t proto, size_t length);
// Fills in the IPv4 header checksum and the TCP, UDP or ICMP checksum of a whole packet.
void FixChecksums(std::span<uint8_t> packet);

}  // namespace stack

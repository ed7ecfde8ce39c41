#include "pkg/tun2socks/stack/reset.h"

#include <algorithm>

#include "pkg/tun2socks/stack/checksum.h"

namespace stack {

namespace {

constexpr uint8_t kFin = 0x01, kSyn = 0x02, kRst = 0x04, kAck = 0x10;
constexpr size_t kTcpHeader = 20, kIPv4Header = 20, kIPv6Header = 40;

uint32_t get32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Fills `out` (20 bytes) with the reset's TCP header, checksum left zero. Follows RFC 793's
// rule for a segment of no connection: with an ACK the reset takes its number; without one the
// reset acknowledges everything the segment occupied.
bool fillReset(std::span<const uint8_t> seg, uint8_t* out) {
  if (seg.size() < kTcpHeader) return false;
  size_t offset = static_cast<size_t>(seg[12] >> 4) * 4;
  uint8_t flags = seg[13];
  if (offset < kTcpHeader || offset > seg.size() || (flags & kRst)) return false;
  std::copy_n(seg.data() + 2, 2, out);  // ports swapped
  std::copy_n(seg.data(), 2, out + 2);
  out[12] = kTcpHeader / 4 << 4;
  if (flags & kAck) {
    put32(out + 4, get32(seg.data() + 8));
    out[13] = kRst;
  } else {
    uint32_t occupied = static_cast<uint32_t>(seg.size() - offset) + !!(flags & kSyn) + !!(flags & kFin);
    put32(out + 8, get32(seg.data() + 4) + occupied);
    out[13] = kRst | kAck;
  }
  return true;
}

std::vector<uint8_t> resetV4(std::span<const uint8_t> in) {
  size_t ihl = size_t{in[0] & 0x0Fu} * 4;
  if (in.size() < kIPv4Header || ihl < kIPv4Header || in[9] != 6 || get16(&in[2]) < ihl || get16(&in[2]) > in.size())
    return {};
  std::vector<uint8_t> out(kIPv4Header + kTcpHeader);
  if (!fillReset(in.subspan(ihl, get16(&in[2]) - ihl), &out[kIPv4Header])) return {};
  out[0] = 0x45;
  out[3] = static_cast<uint8_t>(out.size());
  out[8] = 64;
  out[9] = 6;
  std::copy_n(&in[16], 4, &out[12]);  // addresses swapped
  std::copy_n(&in[12], 4, &out[16]);
  FixChecksums(out);
  return out;
}

std::vector<uint8_t> resetV6(std::span<const uint8_t> in) {
  if (in.size() < kIPv6Header || in[6] != 6 || kIPv6Header + get16(&in[4]) > in.size()) return {};
  std::vector<uint8_t> out(kIPv6Header + kTcpHeader);
  if (!fillReset(in.subspan(kIPv6Header, get16(&in[4])), &out[kIPv6Header])) return {};
  out[0] = 0x60;
  out[5] = kTcpHeader;
  out[6] = 6;
  out[7] = 64;
  std::copy_n(&in[24], 16, &out[8]);  // addresses swapped
  std::copy_n(&in[8], 16, &out[24]);
  // The pseudo-header: both addresses, the TCP length and the protocol.
  uint32_t pseudo = kTcpHeader + 6;
  for (size_t i = 8; i < kIPv6Header; i += 2) pseudo += get16(&out[i]);
  uint16_t sum = Checksum(std::span(out).subspan(kIPv6Header), pseudo);
  out[kIPv6Header + 16] = static_cast<uint8_t>(sum >> 8);
  out[kIPv6Header + 17] = static_cast<uint8_t>(sum);
  return out;
}

}  // namespace

std::vector<uint8_t> ResetFor(std::span<const uint8_t> packet) {
  if (packet.empty()) return {};
  switch (packet[0] >> 4) {
    case 4:
      return resetV4(packet);
    case 6:
      return resetV6(packet);
  }
  return {};
}

}  // namespace stack

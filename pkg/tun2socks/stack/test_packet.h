#pragma once
// What the stack's tests share: the TCP packets they feed in, and a device to attach the stack to.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pkg/tun2socks/device/device.h"
#include "pkg/tun2socks/stack/checksum.h"

namespace stack::testing {

constexpr uint8_t kFin = 0x01, kSyn = 0x02, kRst = 0x04, kAck = 0x10;

struct Segment {
  uint32_t src = 0x0A000001, dst = 0x0A010203;  // 10.0.0.1 -> 10.1.2.3
  uint16_t srcPort = 40000, dstPort = 80;
  uint8_t flags = kSyn;
  uint32_t seq = 1000, ack = 0;
  size_t payload = 0;
};

inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return ntohl(v);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline void put(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A well-formed IPv4 TCP packet.
inline std::vector<uint8_t> IPv4(const Segment& s) {
  std::vector<uint8_t> p(40);
  p.resize(40 + s.payload, 'x');
  p[0] = 0x45;
  put(&p[2], static_cast<uint32_t>(p.size()), 2);
  p[8] = 64;
  p[9] = 6;
  put(&p[12], s.src, 4);
  put(&p[16], s.dst, 4);
  put(&p[20], s.srcPort, 2);
  put(&p[22], s.dstPort, 2);
  put(&p[24], s.seq, 4);
  put(&p[28], s.ack, 4);
  p[32] = 5 << 4;
  p[33] = s.flags;
  put(&p[34], 65535, 2);
  FixChecksums(p);
  return p;
}

// The same segment over IPv6, fd00::1 -> fd00::2.
inline std::vector<uint8_t> IPv6(const Segment& s) {
  auto v4 = IPv4(s);
  std::vector<uint8_t> p(40);
  p[0] = 0x60;
  put(&p[4], static_cast<uint32_t>(v4.size() - 20), 2);
  p[6] = 6;
  p[7] = 64;
  p[8] = p[24] = 0xFD;
  p[23] = 1;
  p[39] = 2;
  p.insert(p.end(), v4.begin() + 20, v4.end());
  return p;
}

// A device with nothing behind it: tests give it WritePacket.
struct FakeDevice : device::Device {
  void Attach(device::NetworkDispatcher*) override {}
  bool IsAttached() const override { return true; }
  uint32_t MTU() const override { return 1500; }
  size_t WritePackets(const std::vector<std::span<const uint8_t>>&) override { return 0; }
  void Close() override {}
  std::string Name() const override { return "fake"; }
  std::string Type() const override { return "fake"; }
};

}  // namespace stack::testing

#pragma once
// The address translation in front of lwIP. lwIP only accepts segments for its own address, so
// each captured IPv4 TCP flow (app -> destination) gets a private port P and reaches lwIP as
// kInside:P -> kStack:kListenPort; lwIP's answers are translated back to destination -> app.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace stack {

struct FlowID {
  uint32_t srcIP, dstIP;  // network byte order
  uint16_t srcPort, dstPort;
  bool operator==(const FlowID&) const = default;
};

class Nat {
 public:
  static constexpr uint32_t kStack = 0xC612FFFE;   // 198.18.255.254: lwIP's own address
  static constexpr uint32_t kInside = 0xC612FFFD;  // 198.18.255.253: the source lwIP sees
  static constexpr uint16_t kListenPort = 1;
  static constexpr size_t kMaxPending = 2048;  // handshakes not yet taken by the listener

  // Rewrites an IPv4 TCP packet from the link for lwIP. False: drop it (no flow and not a SYN,
  // no free port, or too many handshakes in progress).
  bool Inbound(std::span<uint8_t> packet);
  // Rewrites an IPv4 TCP packet from lwIP for the link; false: drop it.
  bool Outbound(std::span<uint8_t> packet);
  // The flow behind a private port, when lwIP's listener accepts it.
  std::optional<FlowID> Accepted(uint16_t port);
  size_t Pending();

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    FlowID id{};
    Clock::time_point seen{};
    bool used = false;
    bool accepted = false;
  };
  struct Hash {
    size_t operator()(const FlowID& f) const {
      return (uint64_t{f.srcIP} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{f.dstIP} << 16) ^ f.srcPort ^ (size_t{f.dstPort} << 40);
    }
  };
  std::optional<uint16_t> allocate(Clock::time_point now);

  std::mutex mu_;
  std::unordered_map<FlowID, uint16_t, Hash> byFlow_;
  std::vector<Entry> byPort_ = std::vector<Entry>(65536);
  uint16_t cursor_ = 1;
  size_t pending_ = 0;
};

// Internet checksum helpers (RFC 1071).
uint16_t Checksum(std::span<const uint8_t> data, uint32_t sum = 0);
uint32_t PseudoHeaderSum(std::span<const uint8_t> ipHeader, uint8_t proto, size_t length);
// Fills in the IPv4 header checksum and the TCP, UDP or ICMP checksum of a whole packet.
void FixChecksums(std::span<uint8_t> packet);

}  // namespace stack

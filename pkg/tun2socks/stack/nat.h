#pragma once
// The address translation in front of lwIP. lwIP only accepts segments for its own address, so
// each captured IPv4 TCP flow (app -> destination) gets a private port P and reaches lwIP as
// kInside:P -> kStack:kListenPort; lwIP's answers are translated back to destination -> app.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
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
  // lwIP gives up on a handshake after this long; so does the count of those in progress.
  static constexpr std::chrono::seconds kHandshakeTimeout{20};

  using Clock = std::chrono::steady_clock;
  enum class Verdict { Forward, Drop, Reset };

  // Rewrites an IPv4 TCP packet from the link for lwIP. Drop: no free port, or too many
  // handshakes in progress (the application retries its SYN); Reset: a segment of no known flow.
  Verdict Inbound(std::span<uint8_t> packet, Clock::time_point now = Clock::now());
  // Rewrites an IPv4 TCP packet from lwIP for the link; false: drop it.
  bool Outbound(std::span<uint8_t> packet);
  // The flow behind a private port, when lwIP's listener accepts it.
  std::optional<FlowID> Accepted(uint16_t port);
  size_t Pending();

 private:
  struct Entry {
    FlowID id{};
    Clock::time_point seen{}, opened{};
    uint32_t isn = 0;  // the application's initial sequence number: a SYN with another one is a new connection
    bool used = false;
    bool pending = false;
  };
  struct Hash {
    size_t operator()(const FlowID& f) const {
      return (uint64_t{f.srcIP} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{f.dstIP} << 16) ^ f.srcPort ^ (size_t{f.dstPort} << 40);
    }
  };
  std::optional<uint16_t> allocate(Clock::time_point now);
  std::optional<uint16_t> open(const FlowID& id, uint32_t isn, Clock::time_point now);
  void settle(Entry& e);
  void expireHandshakes(Clock::time_point now);

  std::mutex mu_;
  std::unordered_map<FlowID, uint16_t, Hash> byFlow_;
  std::vector<Entry> byPort_ = std::vector<Entry>(65536);
  uint16_t cursor_ = 1;
  size_t pending_ = 0;
  std::deque<std::pair<uint16_t, Clock::time_point>> opened_;  // ports in the order their handshakes began
};

// Internet checksum helpers (RFC 1071).
uint16_t Checksum(std::span<const uint8_t> data, uint32_t sum = 0);
uint32_t PseudoHeaderSum(std::span<const uint8_t> ipHeader, uint8_t proto, size_t length);
// Fills in the IPv4 header checksum and the TCP, UDP or ICMP checksum of a whole packet.
void FixChecksums(std::span<uint8_t> packet);

}  // namespace stack

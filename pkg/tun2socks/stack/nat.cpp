#include "pkg/tun2socks/stack/nat.h"

#include <arpa/inet.h>

#include <cstring>

namespace stack {

namespace {

constexpr auto kIdle = std::chrono::seconds(150);  // beyond lwIP's TIME_WAIT of 2 minutes

uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Header length of a well-formed IPv4 TCP packet, or 0.
size_t tcpOffset(std::span<const uint8_t> pkt) {
  if (pkt.size() < 20 || pkt[9] != 6) return 0;
  size_t ihl = size_t{pkt[0] & 0x0Fu} * 4;
  if (ihl < 20 || pkt.size() < ihl + 20) return 0;
  return ihl;
}

// The one's complement sum of a 16-bit word's change from `before` to the bytes now at `at`.
uint32_t wordChange(const uint8_t* before, const uint8_t* at) {
  const uint16_t old = static_cast<uint16_t>(before[0] << 8 | before[1]);
  const uint16_t now = static_cast<uint16_t>(at[0] << 8 | at[1]);
  return static_cast<uint16_t>(~old) + uint32_t{now};
}

// Adds `change` to the checksum stored at `at` (RFC 1624: HC' = ~(~HC + ~m + m')).
void adjustChecksum(uint8_t* at, uint32_t change) {
  uint32_t sum = static_cast<uint16_t>(~(at[0] << 8 | at[1])) + change;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const uint16_t result = static_cast<uint16_t>(~sum);
  at[0] = static_cast<uint8_t>(result >> 8);
  at[1] = static_cast<uint8_t>(result);
}

// Puts new addresses and ports (network order) into an IPv4 TCP packet and adjusts both checksums by
// the difference: a packet is not summed again per hop through the translation, and one that arrived
// damaged stays damaged for its receiver to notice.
void rewrite(std::span<uint8_t> pkt, size_t ihl, uint32_t srcIP, uint32_t dstIP, uint16_t srcPort, uint16_t dstPort) {
  uint8_t* tcp = pkt.data() + ihl;
  uint8_t addresses[8], ports[4];
  std::memcpy(addresses, &pkt[12], 8);
  std::memcpy(ports, tcp, 4);
  put32(&pkt[12], srcIP);
  put32(&pkt[16], dstIP);
  put16(tcp, srcPort);
  put16(tcp + 2, dstPort);
  uint32_t addressChange = 0, portChange = 0;
  for (int i = 0; i < 8; i += 2) addressChange += wordChange(addresses + i, &pkt[12 + i]);
  for (int i = 0; i < 4; i += 2) portChange += wordChange(ports + i, tcp + i);
  adjustChecksum(&pkt[10], addressChange);
  adjustChecksum(tcp + 16, addressChange + portChange);  // the pseudo-header holds the addresses
}

}  // namespace

uint16_t Checksum(std::span<const uint8_t> data, uint32_t sum) {
  size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += uint32_t{data[i]} << 8 | data[i + 1];
  if (i < data.size()) sum += uint32_t{data[i]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint32_t PseudoHeaderSum(std::span<const uint8_t> ip, uint8_t proto, size_t length) {
  uint32_t sum = 0;
  for (int i = 12; i < 20; i += 2) sum += uint32_t{ip[i]} << 8 | ip[i + 1];
  return sum + proto + static_cast<uint32_t>(length);
}

void FixChecksums(std::span<uint8_t> pkt) {
  size_t ihl = size_t{pkt[0] & 0x0Fu} * 4;
  pkt[10] = pkt[11] = 0;
  uint16_t ipSum = Checksum(pkt.subspan(0, ihl));
  pkt[10] = static_cast<uint8_t>(ipSum >> 8);
  pkt[11] = static_cast<uint8_t>(ipSum);
  auto payload = pkt.subspan(ihl);
  size_t at = pkt[9] == 6 ? 16 : pkt[9] == 17 ? 6 : 2;
  if (payload.size() < at + 2) return;
  payload[at] = payload[at + 1] = 0;
  uint32_t pseudo = pkt[9] == 1 ? 0 : PseudoHeaderSum(pkt, pkt[9], payload.size());
  uint16_t sum = Checksum(payload, pseudo);
  if (pkt[9] == 17 && sum == 0) sum = 0xFFFF;
  payload[at] = static_cast<uint8_t>(sum >> 8);
  payload[at + 1] = static_cast<uint8_t>(sum);
}

std::optional<uint16_t> Nat::allocate(Clock::time_point now) {
  for (int tries = 0; tries < 65535; ++tries) {
    uint16_t port = cursor_;
    cursor_ = cursor_ == 65535 ? 1 : cursor_ + 1;
    Entry& e = byPort_[port];
    if (e.used && now - e.seen < kIdle) continue;
    if (e.used) {
      settle(e);
      // A newer connection of the same address pair may own the mapping by now.
      if (auto it = byFlow_.find(e.id); it != byFlow_.end() && it->second == port) byFlow_.erase(it);
    }
    return port;
  }
  return std::nullopt;
}

std::optional<uint16_t> Nat::open(const FlowID& id, uint32_t isn, Clock::time_point now) {
  if (pending_ >= kMaxPending) return std::nullopt;
  auto port = allocate(now);
  if (!port) return std::nullopt;
  byPort_[*port] = Entry{id, now, now, isn, true, true};
  byFlow_[id] = *port;
  ++pending_;
  opened_.emplace_back(*port, now);
  return port;
}

void Nat::settle(Entry& e) {
  if (!e.pending) return;
  e.pending = false;
  --pending_;
}

void Nat::expireHandshakes(Clock::time_point now) {
  while (!opened_.empty() && now - opened_.front().second >= kHandshakeTimeout) {
    auto [port, at] = opened_.front();
    opened_.pop_front();
    if (Entry& e = byPort_[port]; e.used && e.opened == at) settle(e);
  }
}

Nat::Verdict Nat::Inbound(std::span<uint8_t> pkt, Clock::time_point now) {
  size_t ihl = tcpOffset(pkt);
  if (!ihl) return Verdict::Drop;
  uint8_t* tcp = pkt.data() + ihl;
  FlowID id{get32(&pkt[12]), get32(&pkt[16]), get16(tcp), get16(tcp + 2)};
  bool syn = (tcp[13] & 0x12) == 0x02;
  bool rst = tcp[13] & 0x04;
  uint32_t seq = ntohl(get32(tcp + 4));
  std::lock_guard lock(mu_);
  expireHandshakes(now);
  std::optional<uint16_t> port;
  if (auto it = byFlow_.find(id); it != byFlow_.end()) port = it->second;
  // A SYN with a new sequence number is a new connection: it gets a fresh port, as lwIP may
  // still hold the old one in TIME_WAIT. A repeated SYN keeps its handshake's port.
  if (syn && (!port || byPort_[*port].isn != seq)) {
    if (port) settle(byPort_[*port]);
    port = open(id, seq, now);
    if (!port) return Verdict::Drop;
  } else if (!port) {
    return rst ? Verdict::Drop : Verdict::Reset;
  }
  Entry& e = byPort_[*port];
  e.seen = now;
  if (rst) settle(e);  // the application gave up its handshake
  rewrite(pkt, ihl, htonl(kInside), htonl(kStack), htons(*port), htons(kListenPort));
  return Verdict::Forward;
}

bool Nat::Outbound(std::span<uint8_t> pkt) {
  size_t ihl = tcpOffset(pkt);
  if (!ihl) return false;
  uint8_t* tcp = pkt.data() + ihl;
  uint16_t port = ntohs(get16(tcp + 2));
  std::lock_guard lock(mu_);
  Entry& e = byPort_[port];
  if (!e.used) return false;
  e.seen = Clock::now();
  rewrite(pkt, ihl, e.id.dstIP, e.id.srcIP, e.id.dstPort, e.id.srcPort);
  return true;
}

std::optional<FlowID> Nat::Accepted(uint16_t port) {
  std::lock_guard lock(mu_);
  Entry& e = byPort_[port];
  if (!e.used) return std::nullopt;
  settle(e);
  return e.id;
}

size_t Nat::Pending() {
  std::lock_guard lock(mu_);
  return pending_;
}

}  // namespace stack

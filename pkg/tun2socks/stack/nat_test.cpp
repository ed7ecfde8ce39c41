#include "pkg/tun2socks/stack/nat.h"

#include <gtest/gtest.h>

#include "pkg/tun2socks/stack/test_packet.h"

namespace stack {
namespace {

using namespace stack::testing;
using Verdict = Nat::Verdict;

// The private port a forwarded packet reached lwIP on.
uint16_t privatePort(const std::vector<uint8_t>& forwarded) { return Get16(&forwarded[20]); }

struct NatTest : ::testing::Test {
  Nat nat;
  Nat::Clock::time_point t0 = Nat::Clock::now();

  Verdict in(const Segment& s, Nat::Clock::time_point at, uint16_t* port = nullptr) {
    auto p = IPv4(s);
    Verdict v = nat.Inbound(p, at);
    if (port) *port = privatePort(p);
    return v;
  }
  // Opens as many handshakes as the translation keeps in progress, from source ports 1...
  void fillHandshakes(Nat::Clock::time_point at) {
    for (size_t i = 0; i < Nat::kMaxPending; ++i) {
      Segment s;
      s.srcPort = static_cast<uint16_t>(1 + i);
      ASSERT_EQ(in(s, at), Verdict::Forward);
    }
  }
};

TEST_F(NatTest, HalfOpenHandshakesExpireAndResetsEndThem) {
  fillHandshakes(t0);
  Segment next;
  next.srcPort = 50000;
  EXPECT_EQ(in(next, t0), Verdict::Drop) << "the application's SYN is dropped while the table is full";
  EXPECT_EQ(nat.Pending(), Nat::kMaxPending);

  Segment reset;
  reset.srcPort = 1;
  reset.flags = kRst;
  reset.seq = 1001;
  EXPECT_EQ(in(reset, t0), Verdict::Forward);  // lwIP drops its half of the handshake too
  EXPECT_EQ(in(next, t0), Verdict::Forward) << "a reset ends a handshake at once";

  next.srcPort = 50001;
  EXPECT_EQ(in(next, t0 + Nat::kHandshakeTimeout - std::chrono::seconds(1)), Verdict::Drop);
  EXPECT_EQ(in(next, t0 + Nat::kHandshakeTimeout), Verdict::Forward) << "handshakes lwIP has given up count no more";
  EXPECT_EQ(nat.Pending(), 1u);
}

TEST_F(NatTest, ANewConnectionOfAMappedPairGetsAFreshPort) {
  Segment syn;
  uint16_t first = 0, again = 0, later = 0, fresh = 0;
  ASSERT_EQ(in(syn, t0, &first), Verdict::Forward);
  ASSERT_EQ(in(syn, t0, &again), Verdict::Forward);
  EXPECT_EQ(again, first) << "a repeated SYN belongs to the same handshake";
  ASSERT_TRUE(nat.Accepted(first));
  Segment ack = syn;
  ack.flags = kAck | kFin;
  ack.seq = 1001;
  ASSERT_EQ(in(ack, t0, &later), Verdict::Forward);
  EXPECT_EQ(later, first);

  syn.seq = 90000;  // the same address pair again: lwIP may hold the first in TIME_WAIT
  ASSERT_EQ(in(syn, t0, &fresh), Verdict::Forward);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(nat.Accepted(fresh)->srcPort, htons(syn.srcPort));
}

TEST_F(NatTest, SegmentsOfNoFlowAreReset) {
  struct Case {
    const char* name;
    uint8_t flags;
    Verdict want;
  } cases[] = {
      {"ack", kAck, Verdict::Reset},
      {"data", kAck | 0x08, Verdict::Reset},
      {"fin", kAck | kFin, Verdict::Reset},
      {"reset", kRst, Verdict::Drop},  // a reset is never answered
      {"syn", kSyn, Verdict::Forward},
  };
  for (const auto& c : cases) {
    Segment s;
    s.flags = c.flags;
    s.srcPort = static_cast<uint16_t>(60000 + (&c - cases));
    EXPECT_EQ(in(s, t0), c.want) << c.name;
  }
}

// Both checksums are adjusted, not recomputed: a translated packet checks out in each direction
// whatever its length and addresses, and one that arrived damaged stays damaged.
TEST_F(NatTest, TranslationKeepsChecksumsTrue) {
  const auto valid = [](const std::vector<uint8_t>& p) {
    return Checksum(std::span(p).subspan(0, 20)) == 0 &&
           Checksum(std::span(p).subspan(20), PseudoHeaderSum(p, 6, p.size() - 20)) == 0;
  };
  const Segment cases[] = {
      {0x0A000001, 0x0A010203, 40000, 80, kSyn, 1000, 0, 0},
      {0xC0A80001, 0xFFFFFFFE, 65535, 443, kSyn, 7, 0, 1},
      {0x01020304, 0x08080808, 1, 65535, kSyn, 0xFFFFFFFF, 0, 8959},
  };
  for (const Segment& c : cases) {
    SCOPED_TRACE(c.payload);
    auto inbound = IPv4(c);
    ASSERT_EQ(nat.Inbound(inbound, t0), Verdict::Forward);
    EXPECT_TRUE(valid(inbound));

    Segment answer;  // lwIP's reply on the private port
    answer.src = Nat::kStack;
    answer.dst = Nat::kInside;
    answer.srcPort = Nat::kListenPort;
    answer.dstPort = privatePort(inbound);
    answer.flags = kSyn | kAck;
    answer.payload = c.payload;
    auto outbound = IPv4(answer);
    ASSERT_TRUE(nat.Outbound(outbound));
    EXPECT_EQ(Get32(&outbound[12]), c.dst);
    EXPECT_EQ(Get16(&outbound[22]), c.srcPort);
    EXPECT_TRUE(valid(outbound));
  }

  Segment damaged;
  damaged.srcPort = 41000;
  damaged.payload = 10;
  auto p = IPv4(damaged);
  p.back() ^= 0x20;
  ASSERT_EQ(nat.Inbound(p, t0), Verdict::Forward);
  EXPECT_NE(Checksum(std::span(p).subspan(20), PseudoHeaderSum(p, 6, p.size() - 20)), 0);
}

}  // namespace
}  // namespace stack

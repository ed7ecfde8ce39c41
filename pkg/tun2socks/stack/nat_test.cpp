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

}  // namespace
}  // namespace stack

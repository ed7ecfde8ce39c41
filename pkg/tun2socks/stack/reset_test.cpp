#include "pkg/tun2socks/stack/reset.h"

#include <gtest/gtest.h>

#include "pkg/tun2socks/stack/test_packet.h"

namespace stack {
namespace {

using namespace stack::testing;

struct ResetCase {
  const char* name;
  Segment in;
  bool v6;
  uint8_t wantFlags;
  uint32_t wantSeq, wantAck;
};

// Checks the reset's TCP checksum with its pseudo-header.
bool tcpChecksumValid(const std::vector<uint8_t>& p, bool v6) {
  size_t at = v6 ? 40 : 20;
  uint32_t pseudo = static_cast<uint32_t>(p.size() - at) + 6;
  for (size_t i = v6 ? 8 : 12; i < at; i += 2) pseudo += Get16(&p[i]);
  return Checksum(std::span(p).subspan(at), pseudo) == 0;
}

TEST(ResetFor, AnswersBySequenceRules) {
  const ResetCase cases[] = {
      {"v4 syn", {.flags = kSyn, .seq = 1000}, false, kRst | kAck, 0, 1001},
      {"v6 syn", {.flags = kSyn, .seq = 1000}, true, kRst | kAck, 0, 1001},
      {"v4 ack with data", {.flags = kAck, .seq = 5, .ack = 777, .payload = 10}, false, kRst, 777, 0},
      {"v4 fin without ack", {.flags = kFin, .seq = 5, .payload = 3}, false, kRst | kAck, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = c.v6 ? IPv6(c.in) : IPv4(c.in);
    auto out = ResetFor(in);
    size_t at = c.v6 ? 40 : 20;
    ASSERT_EQ(out.size(), at + 20);
    if (c.v6) {
      EXPECT_TRUE(std::equal(&out[8], &out[24], &in[24]) && std::equal(&out[24], &out[40], &in[8])) << "addresses swapped";
    } else {
      EXPECT_EQ(Get32(&out[12]), c.in.dst);
      EXPECT_EQ(Get32(&out[16]), c.in.src);
      EXPECT_EQ(Checksum(std::span(out).subspan(0, 20)), 0);
    }
    EXPECT_EQ(Get16(&out[at]), c.in.dstPort);
    EXPECT_EQ(Get16(&out[at + 2]), c.in.srcPort);
    EXPECT_EQ(Get32(&out[at + 4]), c.wantSeq);
    EXPECT_EQ(Get32(&out[at + 8]), c.wantAck);
    EXPECT_EQ(out[at + 13], c.wantFlags);
    EXPECT_TRUE(tcpChecksumValid(out, c.v6));
  }
}

TEST(ResetFor, NeverAnswersAResetOrAMalformedPacket) {
  auto truncated = IPv4({});
  truncated.resize(30);
  for (const auto& p : {IPv4({.flags = kRst}), IPv6({.flags = kRst | kAck}), truncated, std::vector<uint8_t>{}})
    EXPECT_TRUE(ResetFor(p).empty());
}

}  // namespace
}  // namespace stack

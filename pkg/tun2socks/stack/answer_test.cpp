// How the stack answers segments for destinations it has never been told of. A binary of its own:
// lwIP keeps one stack per process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <optional>

#include "pkg/tun2socks/stack/stack.h"
#include "pkg/tun2socks/stack/test_packet.h"

namespace stack {
namespace {

using namespace std::chrono_literals;
using testing::Get16;
using testing::Get32;
using testing::kAck;
using testing::kFin;
using testing::kRst;
using testing::kSyn;
using testing::Segment;

// A device that keeps what the stack writes.
struct Recorder : testing::FakeDevice {
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<std::vector<uint8_t>> packets;

  util::Error WritePacket(std::span<const uint8_t> p) override {
    std::lock_guard lock(mu);
    packets.emplace_back(p.begin(), p.end());
    arrived.notify_all();
    return {};
  }
  // The next packet written to the application's port `port`, if one comes within `wait`. Packets
  // to other ports (earlier tests' handshakes, answered again) are passed over.
  std::optional<Segment> next(uint16_t port, std::chrono::milliseconds wait = 1s) {
    auto until = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(mu);
    for (;;) {
      if (!arrived.wait_until(lock, until, [this] { return !packets.empty(); })) return std::nullopt;
      auto p = std::move(packets.front());
      packets.pop_front();
      if (Get16(&p[22]) != port) continue;
      // This device offloads nothing: lwIP fills in every checksum.
      EXPECT_EQ(Checksum(std::span(p).subspan(0, 20)), 0) << "IP header checksum";
      EXPECT_EQ(Checksum(std::span(p).subspan(20), PseudoHeaderSum(p, 6, p.size() - 20)), 0) << "TCP checksum";
      Segment s;
      s.src = Get32(&p[12]);
      s.dst = Get32(&p[16]);
      s.srcPort = Get16(&p[20]);
      s.dstPort = Get16(&p[22]);
      s.seq = Get32(&p[24]);
      s.ack = Get32(&p[28]);
      s.flags = p[33];
      return s;
    }
  }
};

struct Keeper : Handler {
  std::mutex mu;
  std::condition_variable added;
  std::vector<std::shared_ptr<TcpConn>> conns;
  void Add(std::shared_ptr<TcpConn> conn) override {
    std::lock_guard lock(mu);
    conns.push_back(std::move(conn));
    added.notify_all();
  }
  void AddPacket(UDPPacket) override {}
  std::shared_ptr<TcpConn> take() {
    std::unique_lock lock(mu);
    if (!added.wait_for(lock, 1s, [this] { return !conns.empty(); })) return nullptr;
    auto conn = conns.back();
    conns.pop_back();
    return conn;
  }
};

class Answers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto [created, err] = Stack::New(&device, &handler, {WithDefault()});
    ASSERT_FALSE(err) << err.c_str();
    st = created.release();  // lwIP keeps the stack for the process
  }
  static void send(const Segment& s) { st->DeliverNetworkPacket(device::ProtoIPv4, testing::IPv4(s)); }
  // The stack outlives each test: every connection comes from a port of its own.
  static uint16_t freshPort() {
    static uint16_t port = 40000;
    return port++;
  }

  static inline Recorder device;
  static inline Keeper handler;
  static inline Stack* st = nullptr;
};

// The answer comes from the address and port the application asked for, back to the application.
void expectFrom(const std::optional<Segment>& got, const Segment& sent, uint8_t flags) {
  ASSERT_TRUE(got) << "no answer";
  EXPECT_EQ(got->flags, flags);
  EXPECT_EQ(got->src, sent.dst);
  EXPECT_EQ(got->srcPort, sent.dstPort);
  EXPECT_EQ(got->dst, sent.src);
  EXPECT_EQ(got->dstPort, sent.srcPort);
}

TEST_F(Answers, EveryDestinationAnswersItsOwnSegments) {
  struct Case {
    const char* name;
    Segment sent;
    uint8_t answer;
  };
  const Case cases[] = {
      {"handshake to a web server", {.dst = 0x0A010203, .dstPort = 80}, kSyn | kAck},
      {"handshake to another address and port", {.dst = 0xCB007109, .dstPort = 5222}, kSyn | kAck},
      {"segment of no connection: reset", {.dst = 0x0A090909, .dstPort = 443, .flags = kAck, .ack = 7000}, kRst | kAck},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.sent.srcPort = freshPort();
    send(c.sent);
    auto got = device.next(c.sent.srcPort);
    expectFrom(got, c.sent, c.answer);
    if (got && (c.answer & kRst)) EXPECT_EQ(got->seq, c.sent.ack) << "a reset takes the sequence number the segment acknowledged";
    if (got && !(c.answer & kRst)) EXPECT_EQ(got->ack, c.sent.seq + 1);
  }
}

// A connection the stack closed first waits in TIME-WAIT; the application's next connection from the
// same port (a SYN beyond the old one's sequence numbers) is a new connection, not a stray segment.
TEST_F(Answers, NewHandshakeOnAnAddressPairInTimeWaitOpensAConnection) {
  Segment app{.dst = 0x0A010204, .srcPort = freshPort(), .dstPort = 8080, .seq = 1000};
  send(app);
  auto synAck = device.next(app.srcPort);
  expectFrom(synAck, app, kSyn | kAck);
  ASSERT_TRUE(synAck);
  Segment ack = app;
  ack.flags = kAck;
  ack.seq = 1001;
  ack.ack = synAck->seq + 1;
  send(ack);
  auto conn = handler.take();
  ASSERT_TRUE(conn) << "the handshake was not accepted";
  EXPECT_EQ(conn->ID().Local, asio::ip::tcp::endpoint(asio::ip::make_address_v4("10.1.2.4"), 8080));
  EXPECT_EQ(conn->ID().Remote, asio::ip::tcp::endpoint(asio::ip::make_address_v4("10.0.0.1"), app.srcPort));

  conn->Close();
  auto fin = device.next(app.srcPort);
  ASSERT_TRUE(fin);
  EXPECT_EQ(fin->flags, kFin | kAck);
  Segment finAck = ack;
  finAck.flags = kFin | kAck;
  finAck.ack = fin->seq + 1;
  send(finAck);
  auto last = device.next(app.srcPort);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->flags, kAck) << "the stack acknowledges the application's FIN and waits in TIME-WAIT";

  Segment again = app;
  again.seq = 90000;
  send(again);
  auto reopened = device.next(app.srcPort);
  expectFrom(reopened, again, kSyn | kAck);
  if (reopened) EXPECT_EQ(reopened->ack, again.seq + 1);
}

// The writer holds each packet's buffer until it is written, and lwIP sends nothing again while it is
// held: the buffers must come back even when nothing more is sent, or the handshake's answer could
// never be sent again.
TEST_F(Answers, AnUnansweredHandshakeIsAnsweredAgain) {
  Segment app{.dst = 0x0A010205, .srcPort = freshPort(), .dstPort = 80};
  send(app);
  auto first = device.next(app.srcPort);
  expectFrom(first, app, kSyn | kAck);
  auto again = device.next(app.srcPort, 5s);  // lwIP's first retransmission time-out is 3 s
  expectFrom(again, app, kSyn | kAck);
  if (first && again) EXPECT_EQ(again->seq, first->seq);
}

}  // namespace
}  // namespace stack

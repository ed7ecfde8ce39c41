#include "pkg/tun2socks/device/rwbased/endpoint.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Serves queued packets to reads, then fails; writes fail from the `failAt`-th on.
struct FakeRW : rwbased::ReadWriter {
  std::deque<std::vector<uint8_t>> in;
  std::vector<std::vector<uint8_t>> out;
  size_t failAt = SIZE_MAX;
  util::Result<size_t> Read(std::span<uint8_t> packet) override {
    if (in.empty()) return {0, util::Error::New("closed")};
    auto p = std::move(in.front());
    in.pop_front();
    std::copy_n(p.begin(), std::min(p.size(), packet.size()), packet.begin());
    return {p.size(), {}};
  }
  util::Result<size_t> Write(std::span<const uint8_t> packet) override {
    if (out.size() >= failAt) return {0, util::Error::New("write failed")};
    out.emplace_back(packet.begin(), packet.end());
    return {packet.size(), {}};
  }
};

struct Recorder : device::NetworkDispatcher {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> got;
  void DeliverNetworkPacket(uint16_t protocol, std::span<const uint8_t> packet) override {
    got.emplace_back(protocol, std::vector<uint8_t>(packet.begin(), packet.end()));
  }
};

TEST(Endpoint, DispatchesByVersionAndDropsTheRest) {
  FakeRW rw;
  std::vector<uint8_t> v4{0x45, 1, 2}, v6{0x60, 3}, bad{0x00, 4}, tooLong(101, 0x45), atMtu(100, 0x45);
  rw.in = {v4, v6, bad, {}, tooLong, atMtu};
  auto [ep, err] = rwbased::Endpoint::New(&rw, 100);
  ASSERT_FALSE(err);
  Recorder rec;
  ep->Attach(&rec);
  ep->Join();  // the fake's reads fail once the queue is empty, which ends the task
  ASSERT_EQ(rec.got.size(), 3u);
  EXPECT_EQ(rec.got[0], std::make_pair(device::ProtoIPv4, v4));
  EXPECT_EQ(rec.got[1], std::make_pair(device::ProtoIPv6, v6));
  EXPECT_EQ(rec.got[2], std::make_pair(device::ProtoIPv4, atMtu));
}

// A dispatcher that offers its own buffers gets each packet read straight into the one it offered;
// one whose buffer is too small gets it from the device's own.
struct Lender : Recorder {
  std::vector<uint8_t> buffer;
  std::vector<bool> inLent;
  std::span<uint8_t> ReceiveBuffer(size_t) override { return buffer; }
  void DeliverNetworkPacket(uint16_t protocol, std::span<const uint8_t> packet) override {
    inLent.push_back(packet.data() == buffer.data());
    Recorder::DeliverNetworkPacket(protocol, packet);
  }
};

TEST(Endpoint, ReadsIntoTheDispatchersBuffer) {
  for (size_t lent : {101u, 50u}) {
    SCOPED_TRACE(lent);
    FakeRW rw;
    std::vector<uint8_t> v4{0x45, 1, 2}, atMtu(100, 0x45), tooLong(101, 0x45);
    rw.in = {v4, tooLong, atMtu};
    auto [ep, err] = rwbased::Endpoint::New(&rw, 100);
    ASSERT_FALSE(err);
    Lender lender;
    lender.buffer.resize(lent);
    ep->Attach(&lender);
    ep->Join();
    ASSERT_EQ(lender.got.size(), 2u) << "the packet longer than the MTU is still dropped";
    EXPECT_EQ(lender.got[0].second, v4);
    EXPECT_EQ(lender.got[1].second, atMtu);
    EXPECT_EQ(lender.inLent, std::vector<bool>(2, lent > 100));
  }
}

TEST(Endpoint, WritesStopAtFirstFailure) {
  FakeRW rw;
  rw.failAt = 1;
  auto [ep, err] = rwbased::Endpoint::New(&rw, 1500);
  ASSERT_FALSE(err);
  std::vector<uint8_t> a{1}, b{2}, c{3};
  EXPECT_EQ(ep->WritePackets({a, b, c}), 1u);
  EXPECT_EQ(rw.out.size(), 1u);
  EXPECT_TRUE(ep->WritePacket(c).Is(device::ErrInvalidEndpointState));
  EXPECT_TRUE(ep->WriteRawPacket(c).Is(device::ErrNotSupported));
  EXPECT_EQ(rwbased::Endpoint::New(&rw, 0).err.Text(), "MTU size is zero");
}

}  // namespace

#include "pkg/tun2socks/stack/stack.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "pkg/tun2socks/stack/lwip.h"
#include "pkg/tun2socks/stack/test_packet.h"

namespace stack {
namespace {

using namespace std::chrono_literals;

// A device whose writes wait until the test lets them through.
struct StuckDevice : testing::FakeDevice {
  std::mutex mu;
  std::condition_variable changed;
  bool writing = false, released = false;

  util::Error WritePacket(std::span<const uint8_t>) override {
    std::unique_lock lock(mu);
    writing = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return {};
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    changed.notify_all();
  }
  bool waitWriting() {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 5s, [this] { return writing; });
  }
};

struct NoHandler : Handler {
  void Add(std::shared_ptr<TcpConn>) override {}
  void AddPacket(UDPPacket) override {}
};

// lwIP answers a SYN while the device cannot take the answer: its core lock stays free.
TEST(Stack, ADeviceWriteThatWaitsHoldsNoLock) {
  static StuckDevice device;  // lwIP keeps the stack for the process, so both outlive the test
  static NoHandler handler;
  auto [created, err] = Stack::New(&device, &handler, {WithDefault()});
  ASSERT_FALSE(err) << err.c_str();
  static Stack* st = created.release();

  auto syn = testing::IPv4({});
  std::thread link([&] { st->DeliverNetworkPacket(device::ProtoIPv4, syn); });
  bool wrote = device.waitWriting();
  if (!wrote) {
    device.release();
    link.join();
    FAIL() << "lwIP wrote no answer to the SYN";
  }

  std::mutex mu;
  std::condition_variable locked;
  bool took = false;
  std::thread other([&] {
    CoreLock core;
    std::lock_guard lock(mu);
    took = true;
    locked.notify_all();
  });
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(locked.wait_for(lock, 2s, [&] { return took; })) << "the core lock is held during the write";
  }
  device.release();
  link.join();
  other.join();
}

}  // namespace
}  // namespace stack

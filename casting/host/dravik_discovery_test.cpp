// Discovery through the casting host: receivers announced on a private avahi-daemon (needs root) reach the host's
// first notification slot, and a stop from another thread waits for the running discovery.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "casting/host/dravik.h"
#include "casting/host/testing/null_notify.h"
#include "casting/testing/avahi_network.h"

namespace dravik {
namespace {

using casting_testing::AvahiNetwork;

class DetectedReceivers final : public dravik_testing::NullNotify {
 public:
  void onServerDetected(const ovra::ReceiverRecord* record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(*record);
  }

  std::vector<ovra::ReceiverRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::vector<ovra::ReceiverRecord> records_;
};

TEST(DravikDiscoveryTest, AnnouncedReceiversReachTheFirstNotificationSlot) {
  unsetenv("DISPLAY");  // discovery needs no desktop
  AvahiNetwork network;
  ASSERT_TRUE(network.error().empty()) << network.error();
  ASSERT_TRUE(network.Announce({{"Lounge-ABCDEF012345", "rx1.local", "10.77.0.1",
                                 {"device_id=ABCDEF012345", "ft=17", "max_resolution=2160", "max_framerate=30"}}}))
      << network.error();

  DetectedReceivers notify;
  const DravikPara para{&notify, false, "", "test-sender", "", 3840, 2160, nullptr, nullptr, nullptr};
  Dravik host(para, "/tmp/", kPlainNetBits, createPipra);
  int stopped = -1;
  ASSERT_TRUE(network.RunInNamespace([&] {
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stopped = host.stopServerDetecting();  // waits for the discovery below
    });
    EXPECT_EQ(0, host.startServerDetecting());
    stopper.join();
  })) << network.error();
  EXPECT_EQ(0, stopped);

  const auto records = notify.records();
  ASSERT_EQ(1u, records.size());
  EXPECT_STREQ("Lounge-ABCDEF012345._ovra2._tcp.local.", std::string(records[0].name, 64).c_str());
  EXPECT_STREQ("10.77.0.1", records[0].ip);
  EXPECT_EQ(8188, records[0].port);
  EXPECT_EQ(17, records[0].ft);
  EXPECT_EQ(2160, records[0].max_resolution);
  EXPECT_EQ(30, records[0].max_framerate);
}

}  // namespace
}  // namespace dravik

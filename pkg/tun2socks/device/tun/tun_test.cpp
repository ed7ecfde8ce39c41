#include "pkg/tun2socks/device/tun/tun.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <future>

namespace {

// Interfaces made here live in a network namespace of this test process alone, which ends with it.
class TunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "needs root for a network namespace"; }
};

TEST_F(TunTest, OpenMtuAndName) {
  auto [dev, err] = tun::Open("strelltest0", 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(dev->MTU(), 1420u);
  EXPECT_EQ(dev->Name(), "strelltest0");
  EXPECT_EQ(dev->Type(), "tun");
  auto [dev2, err2] = tun::Open("strelltest1", 1500);
  ASSERT_FALSE(err2);
  EXPECT_EQ(dev2->MTU(), 1500u);
}

TEST_F(TunTest, OpenFailureIsWrapped) {
  auto [dev, err] = tun::Open("a-name-far-too-long-for-linux", 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("create tun: Error creating interface: ", 0), 0u) << err.Text();
}

TEST_F(TunTest, CloseWakesBlockedRead) {
  auto [dev, err] = tun::Open("strelltest2", 0);
  ASSERT_FALSE(err);
  auto* t = dynamic_cast<tun::TUN*>(dev.get());
  ASSERT_NE(t, nullptr);
  auto read = std::async(std::launch::async, [t] {
    uint8_t buf[1500];
    return t->Read(buf);
  });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  t->Close();
  ASSERT_EQ(read.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_TRUE(read.get().err);
  uint8_t pkt[20] = {0x45};
  EXPECT_TRUE(t->Write(pkt).err);
}

}  // namespace

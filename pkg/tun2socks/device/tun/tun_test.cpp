#include "pkg/tun2socks/device/tun/tun.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <vector>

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

// A UDP datagram to a socket on the adapter's own address, written with only the pseudo-header sum in
// its checksum field: the kernel delivers it as whole, where the same packet written plainly is dropped
// for its checksum.
TEST_F(TunTest, PartialChecksumIsCompletedByTheKernel) {
  auto [dev, err] = tun::Open("strelltest3", 0);
  ASSERT_FALSE(err);
  ASSERT_EQ(std::system("ip addr add 10.9.0.1/24 dev strelltest3 && ip link set strelltest3 up"), 0);
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(5353);
  at.sin_addr.s_addr = htonl(0x0A090001);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  timeval wait{1, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  const std::string text = "partial";
  std::vector<uint8_t> p(28 + text.size());
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(p.size() >> 8);
  p[3] = static_cast<uint8_t>(p.size());
  p[8] = 64;
  p[9] = IPPROTO_UDP;
  const uint8_t from[4] = {10, 9, 0, 2}, to[4] = {10, 9, 0, 1};
  std::copy(from, from + 4, &p[12]);
  std::copy(to, to + 4, &p[16]);
  uint32_t ipSum = 0;
  for (int i = 0; i < 20; i += 2) ipSum += uint32_t{p[i]} << 8 | p[i + 1];
  while (ipSum >> 16) ipSum = (ipSum & 0xFFFF) + (ipSum >> 16);
  p[10] = static_cast<uint8_t>(~ipSum >> 8);
  p[11] = static_cast<uint8_t>(~ipSum);
  const size_t udpLength = 8 + text.size();
  p[20] = 0x12, p[21] = 0x34, p[22] = 5353 >> 8, p[23] = 5353 & 0xFF;
  p[24] = static_cast<uint8_t>(udpLength >> 8), p[25] = static_cast<uint8_t>(udpLength);
  std::copy(text.begin(), text.end(), &p[28]);
  uint32_t pseudo = 0x0A09 + 0x0002 + 0x0A09 + 0x0001 + IPPROTO_UDP + static_cast<uint32_t>(udpLength);
  while (pseudo >> 16) pseudo = (pseudo & 0xFFFF) + (pseudo >> 16);
  p[26] = static_cast<uint8_t>(pseudo >> 8);
  p[27] = static_cast<uint8_t>(pseudo);

  char got[64];
  ASSERT_FALSE(dev->WritePacket(p));
  EXPECT_LT(::recv(sock, got, sizeof got, 0), 0) << "a packet with only the pseudo-header sum, written as whole, is dropped";
  ASSERT_FALSE(dev->WritePartialChecksum(p));
  ssize_t n = ::recv(sock, got, sizeof got, 0);
  EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), text);
  ::close(sock);

  std::vector<uint8_t> icmp(p.begin(), p.end());
  icmp[9] = IPPROTO_ICMP;
  EXPECT_TRUE(dev->WritePartialChecksum(icmp)) << "only TCP and UDP checksums are left to the kernel";
}

}  // namespace

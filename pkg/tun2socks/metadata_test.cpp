#include "pkg/tun2socks/metadata.h"
#include "pkg/tun2socks/proxy.h"

#include <gtest/gtest.h>

namespace tun2socks {
namespace {

TEST(IgnoreRanger, RefusesMulticastAndIPv6Only) {
  struct Case {
    const char* ip;
    bool ignored;
  } cases[] = {
      {"224.0.0.1", true},   {"239.255.255.255", true}, {"223.255.255.255", false}, {"240.0.0.1", false},
      {"10.1.2.3", false},   {"0.0.0.0", false},        {"::1", true},              {"2001:db8::1", true},
      {"::ffff:10.1.2.3", false},  // an IPv4 address written as IPv6 is still IPv4
      {"::ffff:224.0.0.5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IgnoreRanger().Contains(asio::ip::make_address(c.ip)), c.ignored) << c.ip;
}

TEST(Metadata, SocksAddressForms) {
  struct Case {
    const char* ip;
    uint16_t port;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"10.1.2.3", 80, {1, 10, 1, 2, 3, 0, 80}},
      {"::ffff:10.1.2.3", 443, {1, 10, 1, 2, 3, 1, 187}},
      {"2001:db8::1", 8080, {4, 0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1f, 0x90}},
  };
  for (const auto& c : cases) {
    Metadata m;
    m.DstIP = asio::ip::make_address(c.ip);
    m.DstPort = c.port;
    auto got = m.SerializeSocksAddr();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), c.bytes) << c.ip;
  }
}

}  // namespace
}  // namespace tun2socks

namespace tun2socks {
namespace {

TEST(ParseProxy, OnlySocks5IsAccepted) {
  EXPECT_FALSE(parseProxy("socks5://127.0.0.1:32101").err);
  for (const char* url : {"http://127.0.0.1:8080", "socks4://127.0.0.1:1080"}) {
    auto r = parseProxy(url);
    EXPECT_TRUE(r.err) << url;
    EXPECT_FALSE(r.value) << url;
  }
}

}  // namespace
}  // namespace tun2socks

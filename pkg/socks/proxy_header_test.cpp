#include "pkg/socks/proxy_header.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "pkg/util/tcp_conn.h"
#include "pkg/util/test_support.h"

namespace socks {
namespace {

using util::testing::Bytes;
using namespace std::chrono_literals;

const std::string kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A version 2 header: command byte, family byte and body.
std::string v2(int command, int family, const std::string& body) {
  return kV2Signature +
         Bytes({command, family, static_cast<int>(body.size() >> 8), static_cast<int>(body.size() & 0xFF)}) + body;
}

const std::string kV4Body =
    Bytes({192, 0, 2, 7, 10, 0, 0, 1, 0xC3, 0x50, 0x7A, 0x73});  // 192.0.2.7:50000 -> 10.0.0.1:31347
const std::string kV6Body = Bytes({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}) +
                            std::string(16, '\1') + Bytes({0x01, 0xBB, 0x7A, 0x73});  // [2001:db8::9]:443

TEST(ProxyHeader, ReadsExactlyTheHeaderAndNamesTheClient) {
  struct Case {
    const char* name;
    std::string header;
    std::string source;  // "" for the balancer's own connection; "error" when refused
  };
  const Case cases[] = {
      {"v1 TCP4", "PROXY TCP4 192.0.2.7 10.0.0.1 50000 31347\r\n", "192.0.2.7:50000"},
      {"v1 TCP6", "PROXY TCP6 2001:db8::9 2001:db8::1 443 31347\r\n", "[2001:db8::9]:443"},
      {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", ""},
      {"v2 IPv4", v2(0x21, 0x11, kV4Body), "192.0.2.7:50000"},
      {"v2 IPv6", v2(0x21, 0x21, kV6Body), "[2001:db8::9]:443"},
      {"v2 IPv4 with a TLV", v2(0x21, 0x11, kV4Body + Bytes({0x04, 0, 1, 'x'})), "192.0.2.7:50000"},
      {"v2 LOCAL (health check)", v2(0x20, 0x00, ""), ""},
      {"v2 PROXY of an unspecified family", v2(0x21, 0x00, ""), ""},
      {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "error"},
      {"tunnel bytes with no header", Bytes({0x9A, 0x10, 0x33, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "error"},
      {"v1 without its line end", std::string("PROXY TCP4 ") + std::string(120, '1'), "error"},
      {"v1 family and address differ", "PROXY TCP4 2001:db8::9 10.0.0.1 1 2\r\n", "error"},
      {"v1 port out of range", "PROXY TCP4 192.0.2.7 10.0.0.1 65536 2\r\n", "error"},
      {"v1 port with a leading zero", "PROXY TCP4 192.0.2.7 10.0.0.1 080 2\r\n", "error"},
      {"v1 missing a field", "PROXY TCP4 192.0.2.7 10.0.0.1 80\r\n", "error"},
      {"v2 addresses shorter than the family needs", v2(0x21, 0x11, kV4Body.substr(0, 8)), "error"},
      {"v2 oversize", v2(0x21, 0x11, kV4Body + std::string(kMaxProxyV2Body, '\0')), "error"},
      {"v2 version 3", v2(0x31, 0x11, kV4Body), "error"},
      {"v2 unknown command", v2(0x22, 0x11, kV4Body), "error"},
      {"v2 UDP", v2(0x21, 0x12, kV4Body), "error"},
      {"v2 unix socket", v2(0x21, 0x31, std::string(216, '\0')), "error"},
  };
  const std::string tunnel = "tunnel bytes";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    util::testing::MemConn conn(c.header + tunnel);
    auto read = util::testing::RunSync(ReadProxyHeader(conn, 1s));
    if (std::string(c.source) == "error") {
      EXPECT_TRUE(read.err);
      EXPECT_EQ(read.err.Text().rfind("proxy protocol: ", 0), 0u) << read.err.Text();
      continue;
    }
    ASSERT_FALSE(read.err) << read.err.Text();
    EXPECT_EQ(read.value ? util::FormatEndpoint(*read.value) : "", c.source);
    EXPECT_EQ(conn.input.substr(conn.readPos), tunnel) << "the tunnel's bytes stay unread";
  }
}

TEST(ProxyHeader, AHeaderCutShortByTheEndOfTheStreamIsRefused) {
  for (const std::string& cut :
       {std::string("PROXY TCP4 192.0.2.7 10.0.0.1 500"), v2(0x21, 0x11, kV4Body).substr(0, 20)}) {
    util::testing::MemConn conn(cut);
    auto read = util::testing::RunSync(ReadProxyHeader(conn, 1s));
    EXPECT_TRUE(read.err.Is(util::ErrUnexpectedEOF) || read.err.Is(util::ErrEOF)) << read.err.Text();
  }
}

TEST(ProxyHeader, GarbageIsRefusedBeforeAWholeHeaderIsWaitedFor) {
  auto parsed = ParseProxyHeader(std::span(reinterpret_cast<const uint8_t*>("GET"), 3));
  EXPECT_EQ(parsed.kind, ProxyHeaderParse::Invalid);
}

TEST(ProxyHeader, ASlowHeaderEndsAtTheLimit) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket balancer(io);
  balancer.connect(acceptor.local_endpoint());
  auto conn = std::make_shared<util::TcpConn>(acceptor.accept());
  asio::write(balancer, asio::buffer(std::string("PROXY TCP4 192.0.2.7 ")));  // and then nothing

  auto started = std::chrono::steady_clock::now();
  auto done = asio::co_spawn(io, ReadProxyHeader(*conn, 300ms), asio::use_future);
  io.run();
  auto read = done.get();
  EXPECT_TRUE(read.err.Is(util::ErrDeadlineExceeded)) << read.err.Text();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace socks

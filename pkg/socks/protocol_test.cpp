#include "pkg/socks/protocol.h"

#include <gtest/gtest.h>

#include "pkg/socks/errors.h"
#include "pkg/socks/session.h"
#include "pkg/socks/wrapped_conn.h"
#include "pkg/util/test_support.h"

namespace socks {
namespace {

using util::testing::Bytes;
using util::testing::MemConn;
using util::testing::RunSync;

std::string u32(uint32_t v) { return Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

TEST(AuthMessage, Layout) {
  struct Case {
    std::string token, openid;
    std::string logId;
    size_t size;
  } cases[] = {
      {"", "", std::string(16, '\x07'), 25},
      {"tok", "me", "0123456789abcdef", 30},
      {std::string(300, 'x'), "o", "short", 326},             // no one-byte limit; missing id bytes stay 0
      {"t", "o", "0123456789abcdefEXTRA", 27},                 // only 16 id bytes are sent
  };
  for (const auto& c : cases) {
    MemConn conn;
    std::vector<uint8_t> id(c.logId.begin(), c.logId.end());
    ASSERT_FALSE(RunSync(protocolV5().SendAuth(conn, 7, c.token, c.openid, id)));
    ASSERT_EQ(conn.writes.size(), 1u) << "one write";
    const std::string& m = conn.writes[0];
    ASSERT_EQ(m.size(), c.size);
    EXPECT_EQ(m[0], '\x01') << "version byte is always 1";
    std::string expectId = c.logId.substr(0, 16);
    expectId.resize(16, '\0');
    EXPECT_EQ(m.substr(1, 16), expectId);
    EXPECT_EQ(m.substr(17, 4), u32(uint32_t(c.token.size())));
    EXPECT_EQ(m.substr(21, c.token.size()), c.token);
    EXPECT_EQ(m.substr(21 + c.token.size(), 4), u32(uint32_t(c.openid.size())));
    EXPECT_EQ(m.substr(25 + c.token.size()), c.openid);

    MemConn back(m);
    auto info = RunSync(protocolV5().Identify(back));
    ASSERT_FALSE(info.err) << info.err.Text();
    EXPECT_EQ(info.value.Token, c.token);
    EXPECT_EQ(info.value.Openid, c.openid);
    EXPECT_EQ(info.value.Version, 1);
    EXPECT_EQ(info.value.LogId, HexText(std::span(reinterpret_cast<const uint8_t*>(m.data() + 1), 16)));
    EXPECT_EQ(info.value.LogId.size(), 32u);
  }
}

TEST(AuthMessage, IdentifyRefusesBadInput) {
  std::string head = Bytes({1}) + std::string(16, 'i');
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
    int maxReads;  // -1: any
  } cases[] = {
      {"wrong version", Bytes({2}) + std::string(40, 'x'), "invalid protoc version 2", 1},
      {"token length over the bound", head + u32(0x7fffffff), "token length 2147483647 exceeds the limit of 65536 bytes", -1},
      {"openid length over the bound", head + u32(1) + "t" + u32(65537), "openid length 65537 exceeds the limit of 65536 bytes", -1},
      {"nothing at all", "", "EOF", -1},
      {"cut inside the id", Bytes({1}) + "abc", "unexpected EOF", -1},
      {"cut inside the token", head + u32(10) + "abc", "unexpected EOF", -1},
  };
  for (const auto& c : cases) {
    MemConn conn(c.bytes);
    auto info = RunSync(protocolV5().Identify(conn));
    EXPECT_EQ(info.err.Text(), c.error) << c.name;
    if (c.maxReads >= 0) EXPECT_LE(conn.reads, c.maxReads) << c.name;
  }
  // The largest accepted field still goes through.
  MemConn big(head + u32(65536) + std::string(65536, 'T') + u32(0));
  auto info = RunSync(protocolV5().Identify(big));
  EXPECT_FALSE(info.err) << info.err.Text();
  EXPECT_EQ(info.value.Token.size(), 65536u);
}

TEST(AuthReply, Check) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string error;
  } cases[] = {
      {Bytes({1, 0}), true, ""},
      {Bytes({2, 0}), true, ""},  // only the second byte counts
      {Bytes({1, 0xff}) + u32(0), false, ""},
      {Bytes({1, 0xff}) + u32(11) + "AUTH_FAILED", false, "AUTH_FAILED"},
      {Bytes({1, 7}), false, "unknown auth response type [1 7]"},
      {Bytes({1, 0xff}) + u32(1u << 31), false, "reason length 2147483648 exceeds the limit of 65536 bytes"},
      {Bytes({1, 0xff}) + u32(5) + "ab", false, "unexpected EOF"},
      {Bytes({1}), false, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    MemConn conn(c.bytes);
    util::Error err = RunSync(protocolV5().AuthCheck(conn));
    EXPECT_EQ(!err, c.ok) << testing::PrintToString(c.bytes);
    EXPECT_EQ(err.Text(), c.error);
  }
}

TEST(AuthReply, Send) {
  MemConn ok;
  EXPECT_FALSE(RunSync(protocolV5().SendReplyAuthSucc(ok)));
  EXPECT_EQ(ok.Sent(), Bytes({1, 0}));

  MemConn none;
  EXPECT_FALSE(RunSync(protocolV5().SendReplyAuthFailed(none, {})));
  EXPECT_TRUE(none.writes.empty());

  MemConn rejected;
  util::Error reason = util::Error::New("no way");
  EXPECT_EQ(RunSync(protocolV5().SendReplyAuthFailed(rejected, reason)), reason) << "the given error comes back";
  ASSERT_EQ(rejected.writes.size(), 1u);
  EXPECT_EQ(rejected.writes[0], Bytes({1, 0xff}) + u32(6) + "no way");

  MemConn broken;
  broken.writeError = util::Error::New("broken pipe");
  EXPECT_EQ(RunSync(protocolV5().SendReplyAuthFailed(broken, reason)).Text(),
            "socks: failed protoc.SendReplyAuthFailed broken pipe:no way");
}

TEST(RequestHeader, Parse) {
  struct Case {
    std::string bytes;
    std::string error;
    int command;
    std::string address;
  } cases[] = {
      {Bytes({5, 1, 0, 1, 10, 0, 0, 1, 0, 80}), "", 1, "10.0.0.1:80"},
      {Bytes({5, 0, 0, 3, 11}) + "example.com" + Bytes({1, 187}), "", 0, "example.com:443"},
      {Bytes({5, 5, 0, 4, 0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1f, 0x90}), "", 5, "[2001:db8::1]:8080"},
      {Bytes({4, 1, 0, 1}), "unsupported SOCKS version: [4]", -1, ""},
      {"", "failed to get version byte: EOF", -1, ""},
      {Bytes({5, 1}), "failed to get command version: unexpected EOF", -1, ""},
      {Bytes({5, 1, 0, 9, 1, 2}), "failed to readAddrSpec: Unrecognized address type", -1, ""},
      {Bytes({5, 1, 0, 1, 10, 0}), "failed to readAddrSpec: unexpected EOF", -1, ""},
      {Bytes({5, 1, 0, 3, 0, 0, 80}), "failed to readAddrSpec: empty domain name: Unrecognized address type", -1, ""},
      {Bytes({5, 1, 0, 3, 15}) + std::string("fast.test\0.slow", 15) + Bytes({0, 80}),
       "failed to readAddrSpec: domain name with a NUL byte: Unrecognized address type", -1, ""},
  };
  for (const auto& c : cases) {
    MemConn conn(c.bytes);
    conn.maxRead = 3;  // short reads must not matter
    Request req;
    util::Error err = RunSync(protocolV5().ParseRequestHeader(conn, req));
    EXPECT_EQ(err.Text(), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(req.version, 5);
      EXPECT_EQ(req.command, c.command);
      EXPECT_EQ(req.DestAddr.Address(), c.address);
    }
  }
  MemConn bad(Bytes({5, 1, 0, 9}));
  Request req;
  EXPECT_TRUE(RunSync(protocolV5().ParseRequestHeader(bad, req)).Is(ErrUnrecognizedAddrType));
}

TEST(Request, EncodeConnect) {
  AddrSpec v4 = AddrSpec::FromEndpoint({asio::ip::make_address("10.1.2.3"), 443});
  EXPECT_EQ(protocolV5::EncodeConnect(v4), (std::vector<uint8_t>{5, 1, 0, 5, 1, 0, 1, 10, 1, 2, 3, 1, 187}));
}

TEST(Reply, Encode) {
  auto ip = [](std::initializer_list<int> b) {
    AddrSpec a;
    for (int v : b) a.IP.push_back(static_cast<uint8_t>(v));
    a.Port = 0x1234;
    return a;
  };
  AddrSpec named = ip({9, 9, 9, 9});
  named.FQDN = "gw";
  struct Case {
    const char* name;
    std::optional<AddrSpec> addr;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"no address", std::nullopt, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), ""},
      {"ipv4", ip({10, 0, 0, 1}), Bytes({5, 5, 0, 1, 10, 0, 0, 1, 0x12, 0x34}), ""},
      {"name wins over ip", named, Bytes({5, 5, 0, 3, 2, 'g', 'w', 0x12, 0x34}), ""},
      {"ipv4-mapped", ip({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}), Bytes({5, 5, 0, 1, 10, 0, 0, 1, 0x12, 0x34}), ""},
      {"ipv6", ip({0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
       Bytes({5, 5, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x12, 0x34}), ""},
      {"odd ip length", ip({1, 2, 3}), "", "Failed to format address: ?010203:4660"},
      {"name too long for its length byte", AddrSpec{std::string(256, 'n'), {}, 1}, "",
       "Failed to format address: " + std::string(256, 'n') + " (<nil>):1"},
  };
  for (const auto& c : cases) {
    MemConn conn;
    util::Error err = RunSync(protocolV5().SendReply(conn, 5, c.addr));
    EXPECT_EQ(err.Text(), c.error) << c.name;
    EXPECT_EQ(conn.Sent(), c.bytes) << c.name;
    EXPECT_LE(conn.writes.size(), 1u) << c.name;
  }
}

TEST(AddrSpecText, Forms) {
  struct Case {
    AddrSpec spec;
    std::string address, text;
  } cases[] = {
      {{"", {10, 1, 2, 3}, 80}, "10.1.2.3:80", "10.1.2.3:80"},
      {{"example.com", {}, 443}, "example.com:443", "example.com (<nil>):443"},
      {{"example.com", {1, 2, 3, 4}, 443}, "1.2.3.4:443", "example.com (1.2.3.4):443"},
      {{"", {0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 53}, "[2001:db8::1]:53", "2001:db8::1:53"},
      {{"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 0, 1}, 1}, "192.168.0.1:1", "192.168.0.1:1"},
      {{"", {}, 0}, ":0", "<nil>:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.spec.Address(), c.address);
    EXPECT_EQ(c.spec.String(), c.text);
  }
}

TEST(Methods, NoAuthAnswersWhateverIsOffered) {
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {Bytes({2, 0, 2}), ""},
      {Bytes({0}), ""},
      {Bytes({3, 0}), "failed to get auth methods: unexpected EOF"},
      {"", "failed to get auth methods: EOF"},
  };
  for (const auto& c : cases) {
    baseSession s;
    auto conn = std::make_shared<MemConn>(c.bytes);
    s.lconn = std::make_shared<PlainConn>(conn);
    util::Error err = RunSync(protocolV5().NoSocks5Auth(s));
    EXPECT_EQ(err.Text(), c.error);
    EXPECT_EQ(conn->Sent(), c.error.empty() ? Bytes({5, 0}) : "");
  }
}

}  // namespace
}  // namespace socks

#include "pkg/tun2socks/transport/socks5/socks5.h"

#include <gtest/gtest.h>

#include "pkg/util/test_support.h"

namespace {

using util::testing::Bytes;
using util::testing::MemConn;
using util::testing::RunSync;

const socks5::Addr kDest{1, 10, 1, 2, 3, 0x01, 0xBB};  // 10.1.2.3:443

TEST(Socks5Reply, Texts) {
  const char* want[] = {"succeeded",          "general SOCKS server failure", "connection not allowed by ruleset",
                        "network unreachable", "host unreachable",             "connection refused",
                        "TTL expired",         "command not supported",        "address type not supported"};
  for (int code = 0; code < 9; ++code) EXPECT_EQ(socks5::Reply{static_cast<uint8_t>(code)}.String(), want[code]);
  EXPECT_EQ(socks5::Reply{9}.String(), "unassigned");
  EXPECT_EQ(socks5::Reply{255}.String(), "unassigned");
}

TEST(Socks5ClientHandshake, ServerAnswers) {
  struct Case {
    const char* name;
    std::string input;
    std::string err;
    socks5::Addr bound;
  } cases[] = {
      {"local proxy reply", Bytes({5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}), "", {1, 0, 0, 0, 0, 0, 0}},
      {"bound name of length 0", Bytes({5, 0, 5, 0, 0, 3, 0, 0x12, 0x34}), "", {3, 0, 0x12, 0x34}},
      {"no acceptable method", Bytes({5, 0xFF}), "unsupported method", {}},
      {"wrong version", Bytes({4, 0}), "socks version mismatched", {}},
      {"auth asked without user", Bytes({5, 2}), "auth required", {}},
      {"connection refused", Bytes({5, 0, 5, 5, 0}), "0x05: connection refused", {}},
      {"unassigned code", Bytes({5, 0, 5, 0x2a, 0}), "0x2a: unassigned", {}},
      {"bad bound type", Bytes({5, 0, 5, 0, 0, 2}), "invalid address type", {}},
      {"ends in the greeting", Bytes({5}), "unexpected EOF", {}},
  };
  for (const auto& c : cases) {
    MemConn conn(c.input);
    auto got = RunSync(socks5::ClientHandshake(conn, kDest, socks5::CmdConnect, std::nullopt));
    if (c.err.empty()) {
      EXPECT_FALSE(got.err) << c.name << ": " << got.err.Text();
      EXPECT_EQ(got.value, c.bound) << c.name;
    } else {
      EXPECT_NE(got.err.Text().find(c.err), std::string::npos) << c.name << ": " << got.err.Text();
    }
  }
}

TEST(Socks5ClientHandshake, WritesGreetingThenConnectInOneWriteEach) {
  MemConn conn(Bytes({5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  auto got = RunSync(socks5::ClientHandshake(conn, kDest, socks5::CmdConnect, std::nullopt));
  ASSERT_FALSE(got.err);
  ASSERT_EQ(conn.writes.size(), 2u);
  EXPECT_EQ(conn.writes[0], Bytes({5, 1, 0}));
  EXPECT_EQ(conn.writes[1], Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x01, 0xBB}));
}

TEST(Socks5ClientHandshake, UsernamePassword) {
  MemConn ok(Bytes({5, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  auto got = RunSync(socks5::ClientHandshake(ok, kDest, 1, socks5::User{"ann", "pw"}));
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(ok.writes[0], Bytes({5, 1, 2}));
  EXPECT_EQ(ok.writes[1], Bytes({1, 3, 'a', 'n', 'n', 2, 'p', 'w'}));

  MemConn rejected(Bytes({5, 2, 1, 1}));
  EXPECT_EQ(RunSync(socks5::ClientHandshake(rejected, kDest, 1, socks5::User{"ann", "no"})).err.Text(),
            "rejected username/password");

  MemConn tooLong(Bytes({5, 2}));
  auto longUser = socks5::User{std::string(200, 'u'), std::string(53, 'p')};  // 3 + 253 = 256 bytes
  EXPECT_EQ(RunSync(socks5::ClientHandshake(tooLong, kDest, 1, longUser)).err.Text(), "auth message too long");
  EXPECT_EQ(tooLong.writes.size(), 1u);
}

TEST(Socks5ReadAddr, Forms) {
  struct Case {
    std::string input;
    size_t len;
    std::string err;
  } cases[] = {
      {Bytes({1, 10, 1, 2, 3, 0, 80}), 7, ""},
      {Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}), 19, ""},
      {Bytes({3, 3, 'a', 'b', 'c', 0, 80}), 7, ""},
      {Bytes({7}), 0, "invalid address type"},
      {Bytes({1, 10, 1}), 0, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    MemConn conn(c.input);
    uint8_t buf[socks5::MaxAddrLen];
    auto got = RunSync(socks5::ReadAddr(conn, buf));
    if (c.err.empty()) {
      EXPECT_FALSE(got.err) << got.err.Text();
      EXPECT_EQ(std::string(got.value.begin(), got.value.end()), c.input.substr(0, c.len));
    } else {
      EXPECT_NE(got.err.Text().find(c.err), std::string::npos) << got.err.Text();
    }
  }
  MemConn conn(Bytes({1, 10, 1, 2, 3, 0, 80}));
  uint8_t small[10];
  EXPECT_EQ(RunSync(socks5::ReadAddr(conn, small)).err.Text(), "short buffer");
}

}  // namespace

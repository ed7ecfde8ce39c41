// The switch to the AEAD stream cipher after the handshake, with real strell and strell-gateway.
#include <gtest/gtest.h>
#include <json/json.h>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

Json::Value lastRecord(const Process& p) {
  auto records = SessionRecords(p);
  return records.empty() ? Json::Value() : records.back();
}

const std::map<std::string, std::string> kNextCipherOn = {{"strell_next_cipher", "true"}};

TEST(NextCipher, DownloadWithTheSwitchOnAtBothEnds) {
  const size_t size = 2 * 1024 * 1024 + 5;
  TargetServer target(TargetServer::Download(size));
  Chain chain({.clientEnv = kNextCipherOn, .gatewayEnv = kNextCipherOn});
  Socket app(chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
  std::string body = app.RecvAll();
  EXPECT_EQ(body.size(), size);
  EXPECT_TRUE(body == TargetServer::Pattern(size));
  app.Close();
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\""));
  ASSERT_TRUE(chain.gateway->WaitForStderr("\"logId\""));
  EXPECT_EQ(lastRecord(*chain.client)["stats"]["outErr"].asString(), "");
  EXPECT_EQ(lastRecord(*chain.gateway)["stats"]["outBytes"].asUInt64(), size);
}

TEST(NextCipher, EchoWithTheSwitchOnAtBothEnds) {
  TargetServer target(TargetServer::Echo);
  Chain chain({.clientEnv = kNextCipherOn, .gatewayEnv = kNextCipherOn});
  Socket app(chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
  for (size_t n : {1u, 16383u, 16384u, 40000u}) {
    std::string msg = TargetServer::Pattern(n);
    ASSERT_TRUE(app.SendAll(msg));
    EXPECT_TRUE(app.RecvExactly(n) == msg) << n;
  }
}

// With the switch on one end only, the first payload bytes fail to open on the other end, and
// the session records of both ends say so: the gateway resets a tunnel it cannot read.
TEST(NextCipher, MismatchedSwitchesFailVisibly) {
  struct Case {
    const char* name;
    bool clientOn;
    std::string clientError, gatewayError;  // part of each record's errors
  } cases[] = {
      // The echo sends the client's own stream back: its own salt, which the filter refuses.
      {"client on, gateway off", true, "socks: copy rconn buffer - repeated salt detected", ""},
      {"client off, gateway on", false, "socks: copy rconn buffer - read tcp",
       "socks: join connect - chacha20poly1305: message authentication failed"},
  };
  for (const auto& c : cases) {
    TargetServer target(TargetServer::Echo);
    ChainOptions o;
    (c.clientOn ? o.clientEnv : o.gatewayEnv) = kNextCipherOn;
    Chain chain(o);
    Socket app(chain.ProxyPort(), 2000);
    ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0) << c.name << ": the handshake itself is unaffected";
    std::string msg = TargetServer::Pattern(100);
    app.SendAll(msg);
    EXPECT_NE(app.RecvExactly(100), msg) << c.name;
    app.Close();
    for (auto [side, error] : {std::pair{chain.client.get(), c.clientError}, {chain.gateway.get(), c.gatewayError}}) {
      if (error.empty()) continue;
      ASSERT_TRUE(side->WaitForStderr("\"logId\"", 5s)) << c.name;
      Json::Value stats = lastRecord(*side)["stats"];
      std::string errors = stats["inErr"].asString() + stats["outErr"].asString();
      EXPECT_NE(errors.find(error), std::string::npos) << c.name << ": " << lastRecord(*side).toStyledString();
    }
  }
}

}  // namespace
}  // namespace testsupport

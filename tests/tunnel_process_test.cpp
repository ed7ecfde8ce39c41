// End to end: real strell and strell-gateway processes on loopback.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

std::vector<Json::Value> records(const Process& p) { return SessionRecords(p); }

std::string m7(int rep) { return std::string{5, static_cast<char>(rep), 0, 1, 0, 0, 0, 0, 0, 0}; }

TEST(Tunnel, DownloadThroughTheChainWritesMatchingRecords) {
  const size_t size = 3 * 1024 * 1024 + 17;
  TargetServer target(TargetServer::Download(size));
  Chain chain;
  Socket app(chain.ProxyPort());
  SocksReply reply = Socks5Connect(app, target.Port());
  EXPECT_EQ(reply.method, std::string("\x05\x00", 2));
  EXPECT_EQ(reply.reply, m7(0)) << "the client answers with its own short reply";
  std::string body = app.RecvAll();
  EXPECT_EQ(body.size(), size);
  EXPECT_TRUE(body == TargetServer::Pattern(size)) << "payload corrupted";
  app.Close();

  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\""));
  ASSERT_TRUE(chain.gateway->WaitForStderr("\"logId\""));
  auto client = records(*chain.client);
  auto gateway = records(*chain.gateway);
  ASSERT_EQ(client.size(), 1u);
  ASSERT_EQ(gateway.size(), 1u);
  EXPECT_EQ(client[0]["logId"].asString(), gateway[0]["logId"].asString());
  EXPECT_EQ(client[0]["logId"].asString().size(), 32u);
  // Both programs name the tunnel connection alike (client end first); each names its listener's side and the
  // target's.
  EXPECT_EQ(client[0]["remoteConn"].asString(), gateway[0]["localConn"].asString());
  EXPECT_TRUE(client[0]["localConn"].asString().starts_with("127.0.0.1:")) << client[0].toStyledString();
  EXPECT_TRUE(client[0]["localConn"].asString().ends_with("-127.0.0.1:" + std::to_string(chain.ProxyPort())))
      << client[0].toStyledString();
  EXPECT_TRUE(gateway[0]["remoteConn"].asString().ends_with("-127.0.0.1:" + std::to_string(target.Port())))
      << gateway[0].toStyledString();
  EXPECT_FALSE(client[0].isMember("error")) << client[0].toStyledString();
  EXPECT_EQ(client[0]["stats"]["outBytes"].asUInt64(), size);
  EXPECT_EQ(client[0]["stats"]["inBytes"].asInt(), 13) << "the greeting and request pass through the copy";
  EXPECT_EQ(gateway[0]["stats"]["outBytes"].asUInt64(), size);
  EXPECT_EQ(client[0]["stats"]["inErr"].asString(), "");
  EXPECT_EQ(client[0]["stats"]["outErr"].asString(), "");
  EXPECT_EQ(chain.client->Stderr().find("token-accepted-0001"), std::string::npos) << "token in the log";
}

TEST(Tunnel, EchoBothWaysAndNamedDestination) {
  TargetServer target(TargetServer::Echo);
  Chain chain;
  Socket app(chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, target.Port(), "localhost").Rep(), 0);
  std::string message = TargetServer::Pattern(200000);
  std::thread writer([&] { app.SendAll(message); });
  std::string echoed = app.RecvExactly(message.size());
  writer.join();
  EXPECT_TRUE(echoed == message);
}

TEST(Tunnel, WrongTokenIsRefused) {
  Chain chain({.clientToken = "not-the-token"});
  Socket app(chain.ProxyPort());
  SocksReply reply = Socks5Connect(app, 9);
  EXPECT_EQ(reply.method, std::string("\x05\x00", 2)) << "the method reply is forwarded";
  EXPECT_EQ(reply.reply, "") << "no SOCKS5 reply after a rejection";
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\""));
  auto client = records(*chain.client);
  ASSERT_EQ(client.size(), 1u);
  EXPECT_EQ(client[0]["error"].asString(), "socks: check marun auth - socks: SendReplyAuthFailed - AUTH_FAILED");
  EXPECT_EQ(client[0]["stats"]["outBytes"].asInt(), 0);
  EXPECT_EQ(client[0]["stats"]["allTime"].asInt(), 0);
  EXPECT_TRUE(chain.client->Running()) << "without -e the client keeps serving";
}

TEST(Tunnel, WrongTokenWithExitEndsTheClientWithStatusTwo) {
  Chain chain({.clientToken = "not-the-token", .clientArgs = {"-e"}});
  Socket app(chain.ProxyPort());
  Socks5Connect(app, 9);
  EXPECT_EQ(chain.client->Wait(), 2);
  EXPECT_TRUE(
      chain.client->WaitForStderr("[error] socks: check marun auth - socks: SendReplyAuthFailed - AUTH_FAILED"));
}

TEST(Tunnel, GatewayDownClosesTheApplicationWithoutARecord) {
  Chain chain({.startGateway = false});
  Socket app(chain.ProxyPort());
  app.SendAll(std::string("\x05\x01\x00", 3));
  EXPECT_TRUE(app.PeerClosed()) << "closed with no byte written";
  ASSERT_TRUE(chain.client->WaitForStderr("[error] net.DialTimeout dial tcp 127.0.0.1:"));
  EXPECT_TRUE(records(*chain.client).empty());
}

TEST(Tunnel, RefusedConnectGetsRepFiveAndTheClientWaitsForMore) {
  int closedPort = FreePort();
  Chain chain;
  Socket app(chain.ProxyPort());
  SocksReply reply = Socks5Connect(app, closedPort);
  EXPECT_EQ(reply.reply, m7(5));
  auto started = std::chrono::steady_clock::now();
  app.Close();
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\""));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "released quickly after the application leaves";
  ASSERT_TRUE(chain.gateway->WaitForStderr("\"logId\""));
  auto gateway = records(*chain.gateway);
  EXPECT_NE(
      gateway[0]["error"].asString().find("Connect to 127.0.0.1:" + std::to_string(closedPort) + " failed: dial tcp"),
      std::string::npos);
  EXPECT_NE(gateway[0]["error"].asString().find("connection refused"), std::string::npos);
}

TEST(Tunnel, SilentGatewayEndsTheHandshakeAfterFiveSeconds) {
  TargetServer silent(TargetServer::Silent);
  int proxyPort = FreePort();
  Process client({StrellPath(), "-t", "t", "-o", "o", "-r", "127.0.0.1:" + std::to_string(silent.Port()), "-l",
                  "127.0.0.1:" + std::to_string(proxyPort)});
  ASSERT_TRUE(client.WaitForStderr("local listen addr"));
  Socket app(proxyPort, 8000);
  auto started = std::chrono::steady_clock::now();
  app.SendAll(std::string("\x05\x01\x00", 3));
  EXPECT_TRUE(app.PeerClosed());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 7s);
  ASSERT_TRUE(client.WaitForStderr("\"logId\""));
  auto rec = records(client);
  EXPECT_NE(rec[0]["error"].asString().find("socks: skip std auth - read tcp"), std::string::npos);
  EXPECT_NE(rec[0]["error"].asString().find("i/o timeout"), std::string::npos);
}

TEST(Tunnel, ApplicationLeavingRightAfterItsGreetingIsReleased) {
  TargetServer target(TargetServer::Echo);
  Chain chain;
  {
    Socket app(chain.ProxyPort());
    app.SendAll(std::string("\x05\x01\x00", 3));
  }
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\"", 2s));
  auto rec = records(*chain.client);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0]["stats"]["inErr"].asString(), "");
}

// The client's release deadline, set when the application stops sending, must survive the end of
// the handshake however the two interleave.
TEST(Tunnel, HalfClosedSessionsEndWithinASecond) {
  TargetServer target(TargetServer::Echo);
  Chain chain;
  const std::string request = std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) +
                              static_cast<char>(target.Port() >> 8) + static_cast<char>(target.Port() & 0xff);
  struct Case {
    const char* name;
    bool beforeReply;  // half-close as soon as the request is sent
    int sessions;
  } cases[] = {{"right after the reply", false, 1000}, {"right after the request", true, 100}};
  constexpr int kBatch = 100;
  for (const auto& c : cases) {
    int hung = 0;
    for (int done = 0; done < c.sessions; done += kBatch) {
      std::vector<std::unique_ptr<Socket>> apps;
      for (int i = 0; i < kBatch; ++i) {
        auto app = std::make_unique<Socket>(chain.ProxyPort(), 1000);
        if (c.beforeReply) {
          app->SendAll(std::string("\x05\x01\x00", 3) + request);
          app->ShutdownWrite();
          app->RecvExactly(12);
        } else {
          ASSERT_EQ(Socks5Connect(*app, target.Port()).Rep(), 0) << c.name;
          app->ShutdownWrite();
        }
        apps.push_back(std::move(app));
      }
      for (auto& app : apps) hung += app->PeerClosed() ? 0 : 1;
    }
    EXPECT_EQ(hung, 0) << c.name << ": sessions left open";
  }
}

TEST(Tunnel, TwoHundredConcurrentSessions) {
  TargetServer target(TargetServer::Echo);
  Chain chain;
  constexpr int kSessions = 200;
  std::vector<std::unique_ptr<Socket>> apps;
  for (int i = 0; i < kSessions; ++i) {
    apps.push_back(std::make_unique<Socket>(chain.ProxyPort()));
    ASSERT_EQ(Socks5Connect(*apps.back(), target.Port()).Rep(), 0) << "session " << i;
  }
  // All open at once: each one still relays.
  for (int i = 0; i < kSessions; ++i) {
    std::string msg = "session-" + std::to_string(i);
    apps[i]->SendAll(msg);
    EXPECT_EQ(apps[i]->RecvExactly(msg.size()), msg);
  }
  EXPECT_EQ(target.Accepted(), kSessions);
  apps.clear();
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\"", 10s, kSessions));
  std::set<std::string> ids;
  for (const auto& r : records(*chain.client)) ids.insert(r["logId"].asString());
  EXPECT_EQ(ids.size(), static_cast<size_t>(kSessions));
}

}  // namespace
}  // namespace testsupport

// Faults in the middle of sessions: each ends cleanly with a record, and the programs go on serving.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "tests/support/chain.h"
#include "tests/support/net.h"
#include "tests/support/tunnel_client.h"

namespace testsupport {
namespace {

#ifdef STRELL_SANITIZED
constexpr double kStallerKiB = 64;  // the sanitizers' shadow memory grows with the program's
#else
constexpr double kStallerKiB = 16;
#endif

// A fresh session through the chain still relays.
void expectServing(Chain& chain) {
  TargetServer echo(TargetServer::Echo);
  Socket app(chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, echo.Port()).Rep(), 0) << "no longer serving";
  app.SendAll("still here");
  EXPECT_EQ(app.RecvExactly(10), "still here");
}

// A target that sends until the send fails, or resets the connection once the application sends
// it a byte.
void sendUntilTold(int fd) {
  const std::string chunk(1 << 20, 'x');
  for (;;) {
    char told;
    if (recv(fd, &told, 1, MSG_DONTWAIT) == 1) {
      linger abort{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
  }
}

// Reads until `bytes` have arrived.
void readSome(Socket& app, size_t bytes) { EXPECT_EQ(app.RecvExactly(bytes).size(), bytes); }

// A reset from either end of a download ends both records, with the same log id, and leaves the
// chain serving.
TEST(Faults, ResetMidTransferEndsTheSessionOnBothSides) {
  struct Case {
    const char* who;
    bool targetResets;
    bool gatewayNamesIt;  // whose record names the failed copy: the side next to the reset
  } cases[] = {{"target", true, true}, {"application", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " resets");
    TargetServer target(sendUntilTold);
    Chain chain;
    {
      Socket app(chain.ProxyPort(), 10000);
      ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
      readSome(app, 1 << 20);
      if (c.targetResets) {
        app.SendAll("!");
        auto told = std::chrono::steady_clock::now();
        app.RecvAll();
        EXPECT_LT(std::chrono::steady_clock::now() - told, 3s) << "the reset did not end the application's stream";
      } else {
        app.Reset();
      }
    }
    ASSERT_TRUE(chain.client->WaitForStderr("\"logId\"", 5s));
    ASSERT_TRUE(chain.gateway->WaitForStderr("\"logId\"", 5s));
    auto client = SessionRecords(*chain.client), gateway = SessionRecords(*chain.gateway);
    ASSERT_EQ(client.size(), 1u);
    ASSERT_EQ(gateway.size(), 1u);
    EXPECT_EQ(client[0]["logId"], gateway[0]["logId"]);
    EXPECT_GE(client[0]["stats"]["outBytes"].asUInt64(), 1u << 20);
    const Json::Value& naming = c.gatewayNamesIt ? gateway[0] : client[0];
    const std::string errors = naming["stats"]["inErr"].asString() + naming["stats"]["outErr"].asString();
    EXPECT_NE(errors.find("connection reset by peer"), std::string::npos) << naming.toStyledString();
    expectServing(chain);
  }
}

// The gateway dies mid-download: the application sees the end of its stream, the client records the
// session and serves again as soon as a gateway listens on the address again.
TEST(Faults, GatewayKilledMidTransfer) {
  TargetServer target(sendUntilTold);
  Chain chain;
  {
    Socket app(chain.ProxyPort(), 10000);
    ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
    readSome(app, 1 << 20);
    chain.gateway->Kill();
    auto killed = std::chrono::steady_clock::now();
    app.RecvAll();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 2s) << "the application waited for its time-out";
  }
  ASSERT_TRUE(chain.client->WaitForStderr("\"logId\"", 2s)) << "no record once the application left";
  auto record = SessionRecords(*chain.client)[0];
  EXPECT_GE(record["stats"]["outBytes"].asUInt64(), 1u << 20);

  {
    Socket refused(chain.ProxyPort());  // no gateway: closed, never hung
    refused.SendAll(std::string("\x05\x01\x00", 3));
    EXPECT_TRUE(refused.PeerClosed());
  }
  chain.StartGateway();
  expectServing(chain);
}

// The head of a login that announces the largest token and then sends nothing more.
std::string announcedTokenHead() {
  simple::Key key;
  key.Set(simple::kDefaultTableKey);
  std::string head = TunnelClient::Login(std::string(65536, 't')).substr(0, 1 + 16 + 4);
  for (char& c : head) c = static_cast<char>(key.table[static_cast<uint8_t>(c)]);
  return head;
}

// Connections that never finish the tunnel handshake are dropped at its deadline and give back
// what they held, while real sessions are served beside them; garbage is dropped at once. What a
// stalled handshake holds follows the bytes it sent, not the lengths it announced.
TEST(Faults, HandshakeStallersAreDropped) {
  struct Case {
    const char* name;
    std::string sends;
    std::chrono::milliseconds earliest, latest;
  } cases[] = {{"silent", "", 4500ms, 8s},
               {"garbage", std::string(64, '\xff'), 0ms, 2s},
               {"announces a 64 KiB token", announcedTokenHead(), 4500ms, 8s}};
  Chain chain;
  const pid_t gateway = chain.gateway->Pid();
  expectServing(chain);  // pools and threads exist before the baseline
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(200ms);
    const int descriptorsBefore = OpenDescriptors(gateway);
    const long residentBefore = ResidentKiB(gateway);

    constexpr int kStallers = 1000;
    std::vector<std::unique_ptr<Socket>> stallers;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kStallers; ++i) {
      stallers.push_back(std::make_unique<Socket>(chain.GatewayPort(), 9000));
      ASSERT_TRUE(stallers.back()->Connected());
      stallers.back()->SendAll(c.sends);
    }
    expectServing(chain);
    const long residentHeld = ResidentKiB(gateway);
    if (c.earliest > 0ms) {
      std::this_thread::sleep_for(500ms);
      EXPECT_GE(OpenDescriptors(gateway), descriptorsBefore + kStallers) << "stallers not accepted";
    }

    int dropped = 0;
    for (auto& s : stallers) dropped += s->PeerClosed() ? 1 : 0;
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(dropped, kStallers);
    EXPECT_GE(took, c.earliest);
    EXPECT_LT(took, c.latest);
    stallers.clear();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(OpenDescriptors(gateway), descriptorsBefore) << "descriptors kept after the drop";
    EXPECT_LT(double(residentHeld - residentBefore) / kStallers, kStallerKiB) << "KiB held by one stalled handshake";
    expectServing(chain);
  }
}

}  // namespace
}  // namespace testsupport

// Attacks on a running strell-gateway: token guessing, destinations that slip past denied ranges,
// and a recorded session sent again. Each row is an attack and what the gateway must do.
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/chain.h"
#include "tests/support/net.h"
#include "tests/support/recording_forwarder.h"
#include "tests/support/tunnel_client.h"

namespace testsupport {
namespace {

const std::string kToken = ChainOptions().acceptedToken;

// A gateway alone on a free port with `args`.
struct Gateway {
  explicit Gateway(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) : port(FreePort()) {
    std::vector<std::string> argv = {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(port), "--stats-interval",
                                     "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    env["strell_gateway_tokens"] = kToken;
    process = std::make_unique<Process>(argv, env);
    if (!process->WaitForStderr("Embeded socks5 server start")) throw std::runtime_error(process->Stderr());
  }
  int port;
  std::unique_ptr<Process> process;
};

TEST(GatewayAbuse, TokenGuessingIsSlowedPerSourceAddress) {
  TargetServer echo(TargetServer::Echo);
  const int metricsPort = FreePort();
  Gateway gw({"--metrics-addr", std::to_string(metricsPort)});
  const std::string request = TunnelClient::ConnectTo("127.0.0.1", echo.Port());

  int checked = 0, throttled = 0;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    TunnelClient guess(gw.port);
    auto out = guess.Handshake("guess-" + std::to_string(i), request);
    ASSERT_FALSE(out.accepted);
    checked += out.reason.find("AUTH_FAILED") != std::string::npos;
    throttled += out.reason.find("too many failed logins from this address") != std::string::npos;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "refusals are answered at once, not held";
  EXPECT_LE(checked, 6) << "guesses checked before the address had to wait";
  EXPECT_EQ(checked + throttled, 50);

  TunnelClient sameAddress(gw.port);
  EXPECT_NE(sameAddress.Handshake(kToken, request).reason.find("too many failed logins"), std::string::npos)
      << "while it waits, the address is not heard, whatever it sends";
  auto otherStarted = std::chrono::steady_clock::now();
  TunnelClient otherAddress(gw.port, "127.0.0.2");
  auto out = otherAddress.Handshake(kToken, request);
  EXPECT_TRUE(out.accepted) << "a right token from another address: " << out.reason;
  EXPECT_EQ(out.rep, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - otherStarted, 1s);

  httplib::Client metrics("127.0.0.1", metricsPort);
  auto page = metrics.Get("/metrics");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("strell_gateway_refusals_total{reason=\"throttled\"} " + std::to_string(throttled + 1)),
            std::string::npos)
      << page->body;
}

TEST(GatewayAbuse, DeniedRangesHoldForEveryWayOfNamingTheTarget) {
  TargetServer echo(TargetServer::Echo);
  Gateway gw({"--deny", "127.0.0.0/8", "--deny", "::1/128"});
  const int p = echo.Port();
  const std::string v6zero(16, '\0'),
      mappedLoopback = std::string(10, '\0') + std::string("\xff\xff\x7f\x00\x00\x01", 6),
      mappedZero = std::string(10, '\0') + "\xff\xff" + std::string(4, '\0');
  struct Case {
    const char* attack;
    std::string request;
    int rep;                  // the reply code when the request is read; -1 when it is refused as malformed
    std::string reason = "";  // part of the refusal's text
  };
  const Case cases[] = {
      {"loopback itself", TunnelClient::ConnectTo("127.0.0.1", p), 2},
      {"unspecified IPv4 (dials this host)", TunnelClient::ConnectTo("0.0.0.0", p), 2},
      {"unspecified IPv6", TunnelClient::Connect(4, v6zero, p), 2},
      {"IPv4-mapped loopback", TunnelClient::Connect(4, mappedLoopback, p), 2},
      {"IPv4-mapped unspecified", TunnelClient::Connect(4, mappedZero, p), 2},
      {"a name for loopback", TunnelClient::Connect(3, "\x09localhost", p), 2},
      {"an empty name", TunnelClient::Connect(3, std::string(1, '\0'), p), -1, "empty domain name"},
      {"a name cut by a NUL", TunnelClient::Connect(3, std::string("\x0flocalhost\0.evil", 16), p), -1,
       "domain name with a NUL byte"},
  };
  for (const Case& c : cases) {
    TunnelClient client(gw.port);
    auto out = client.Handshake(kToken, c.request);
    if (c.rep >= 0) {
      EXPECT_TRUE(out.accepted) << c.attack << ": " << out.reason;
      EXPECT_EQ(out.rep, c.rep) << c.attack;
    } else {
      EXPECT_FALSE(out.accepted) << c.attack;
      EXPECT_NE(out.reason.find(c.reason), std::string::npos) << c.attack << ": " << out.reason;
    }
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(echo.Accepted(), 0) << "a denied target was reached";
  EXPECT_EQ(Count(gw.process->Stderr(), "localhost\\u0000"), 0u) << "the cut name reached a record";
}

TEST(GatewayAbuse, RecordedSessionSentAgainIsRefused) {
  RequestTarget target;
  const std::map<std::string, std::string> nextCipher = {{"strell_next_cipher", "true"}};
  Gateway gw({}, nextCipher);
  const std::string recorded = RecordSession(gw.port, target.Port(), "transfer 100 to mallory");
  ASSERT_FALSE(recorded.empty());

  for (int replay = 0; replay < 2; ++replay) {
    Socket attacker(gw.port, 3000);
    attacker.SendAll(recorded);
    attacker.RecvAll();
  }
  ASSERT_TRUE(gw.process->WaitForStderr("repeated salt detected", 5s, 2)) << gw.process->Stderr();
  EXPECT_EQ(target.Requests(), std::vector<std::string>{"transfer 100 to mallory"})
      << "the target got the request again";
}

}  // namespace
}  // namespace testsupport

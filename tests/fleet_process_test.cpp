// Gateways behind a real haproxy that sends the PROXY protocol: records name the real client, a
// connection without a trusted header is closed and counted, and SIGTERM drains one gateway while
// the others take the new sessions. With a real Redis shared by the gateways, a session recorded
// through one is refused by another, and Redis going away gives what --redis-required chooses.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include "tests/support/chain.h"
#include "tests/support/haproxy.h"
#include "tests/support/net.h"
#include "tests/support/recording_forwarder.h"
#include "tests/support/redis_server.h"
#include "tests/support/tunnel_client.h"

namespace testsupport {
namespace {

const std::string kToken = ChainOptions().acceptedToken;

struct FleetGateway {
  explicit FleetGateway(std::vector<std::string> args = {"--proxy-protocol", "--proxy-from", "127.0.0.1/32"},
                        std::map<std::string, std::string> env = {})
      : port(FreePort()), metricsPort(FreePort()) {
    std::vector<std::string> argv = {
        GatewayPath(), "--listen",       "127.0.0.1:" + std::to_string(port), "--stats-interval",
        "0",           "--metrics-addr", std::to_string(metricsPort),         "--drain-timeout",
        "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    env["strell_gateway_tokens"] = kToken;
    process = std::make_unique<Process>(argv, env);
    if (!process->WaitForStderr("Embeded socks5 server start")) throw std::runtime_error(process->Stderr());
  }
  std::string Get(const std::string& path, int* status = nullptr) const {
    httplib::Client c("127.0.0.1", metricsPort);
    auto res = c.Get(path.c_str());
    if (status) *status = res ? res->status : -1;
    return res ? res->body : "";
  }
  HAProxy::Backend Backend() const { return {port, metricsPort}; }
  int port, metricsPort;
  std::unique_ptr<Process> process;
};

// A session through `port` from `source` to the echo server, checked by one round trip.
std::unique_ptr<TunnelClient> OpenSession(int port, int echoPort, const std::string& source = "127.0.0.1") {
  auto client = std::make_unique<TunnelClient>(port, source);
  auto out = client->Handshake(kToken, TunnelClient::ConnectTo("127.0.0.1", echoPort));
  EXPECT_TRUE(out.accepted) << out.reason;
  EXPECT_TRUE(client->Send("ping"));
  EXPECT_EQ(client->Recv(4), "ping");
  return client;
}

TEST(Fleet, RecordsNameTheClientBehindTheBalancerAndSessionsSpread) {
  TargetServer echo(TargetServer::Echo);
  FleetGateway a, b;
  HAProxy balancer({a.Backend(), b.Backend()});
  // Round robin over two gateways: six sessions reach both even when a slow health check skipped one for a turn.
  for (int i = 0; i < 6; ++i) OpenSession(balancer.Port(), echo.Port(), "127.0.0.3");
  for (const FleetGateway* gw : {&a, &b}) {
    ASSERT_TRUE(gw->process->WaitForStderr("\"stats\"", 5s, 1)) << gw->process->Stderr();
    for (const auto& record : SessionRecords(*gw->process))
      if (record.isMember("stats"))  // a session, not one of the balancer's own connections
        EXPECT_EQ(record["localConn"].asString().rfind("127.0.0.3:", 0), 0u) << record.toStyledString();
  }
}

TEST(Fleet, ConnectionsWithoutATrustedHeaderAreClosedAndCounted) {
  TargetServer echo(TargetServer::Echo);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {"no header", {"--proxy-protocol", "--proxy-from", "127.0.0.1/32"}, "malformed"},
      {"a peer outside the balancers' ranges", {"--proxy-protocol", "--proxy-from", "10.0.0.0/8"}, "untrusted_peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FleetGateway gw(c.args);
    TunnelClient direct(gw.port);
    auto out = direct.Handshake(kToken, TunnelClient::ConnectTo("127.0.0.1", echo.Port()));
    EXPECT_FALSE(out.accepted);
    EXPECT_TRUE(direct.Raw().PeerClosed());
    EXPECT_NE(gw.Get("/metrics").find("strell_gateway_proxy_header_refusals_total{reason=\"" + c.reason + "\"} 1"),
              std::string::npos);
  }
}

TEST(Fleet, ProxyProtocolWithoutTrustedRangesIsRefusedAtStart) {
  Process gw({GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(FreePort()), "--proxy-protocol"},
             {{"strell_gateway_tokens", kToken}});
  EXPECT_EQ(gw.Wait(), 1);
  EXPECT_NE(gw.Stderr().find("--proxy-protocol needs --proxy-from"), std::string::npos) << gw.Stderr();
}

TEST(Fleet, SigtermDrainsOneGatewayWhileTheOthersTakeNewSessions) {
  TargetServer echo(TargetServer::Echo);
  FleetGateway a, b;
  HAProxy balancer({a.Backend(), b.Backend()});
  auto open = OpenSession(balancer.Port(), echo.Port());
  auto inFlight = [](const FleetGateway& gw) {
    return gw.Get("/metrics").find("strell_gateway_authenticated_sessions_in_flight 1") != std::string::npos;
  };
  FleetGateway& draining = inFlight(a) ? a : b;
  ASSERT_TRUE(inFlight(draining));
  int status = 0;
  draining.Get("/healthz", &status);
  EXPECT_EQ(status, 200);

  kill(draining.process->Pid(), SIGTERM);
  ASSERT_TRUE(draining.process->WaitForStderr("draining"));
  draining.Get("/healthz", &status);
  EXPECT_EQ(status, 503);
  for (int i = 0; i < 4; ++i) OpenSession(balancer.Port(), echo.Port());
  EXPECT_TRUE(open->Send("still here"));
  EXPECT_EQ(open->Recv(10), "still here") << "the open session runs on through the drain";
  EXPECT_TRUE(draining.process->Running());

  open.reset();
  EXPECT_EQ(draining.process->Wait(5s), 0) << draining.process->Stderr();
  EXPECT_NE(draining.process->Stderr().find("drained"), std::string::npos);
}

// Salts are only on the wire of sessions switched to the next cipher.
const std::map<std::string, std::string> kNextCipher = {{"strell_next_cipher", "true"}};

TEST(Fleet, SessionRecordedThroughOneGatewayIsRefusedByAnother) {
  RedisServer redis;
  RequestTarget target;
  FleetGateway a({"--redis", redis.Url()}, kNextCipher), b({"--redis", redis.Url()}, kNextCipher);
  const std::string recorded = RecordSession(a.port, target.Port(), "transfer 100 to mallory");
  ASSERT_FALSE(recorded.empty());

  Socket attacker(b.port, 3000);
  attacker.SendAll(recorded);
  attacker.RecvAll();
  ASSERT_TRUE(b.process->WaitForStderr("repeated salt detected", 5s)) << b.process->Stderr();
  EXPECT_EQ(target.Requests(), std::vector<std::string>{"transfer 100 to mallory"})
      << "the target got the request again";
  const std::string keys = redis.Cli("--scan --pattern 'strell:salt:*'");
  ASSERT_EQ(Count(keys, "strell:salt:"), 1u) << keys;
  const long ttl = std::stol(redis.Cli("PTTL " + keys.substr(0, keys.find('\n'))));
  EXPECT_GT(ttl, 50000) << "a young ring remembers less than a minute: the expiry is the floor of 60 s";
  EXPECT_LE(ttl, 60000);
}

// Redis stops while the gateway runs and comes back later: without --redis-required sessions go on
// on the gateway's own filter; with it, new sessions are refused and /healthz fails until Redis is
// back. Either way a warning and the error count say so.
TEST(Fleet, RedisGoingAwayGivesWhatRedisRequiredChooses) {
  TargetServer echo(TargetServer::Echo);
  struct Case {
    const char* name;
    bool required;
  };
  const Case cases[] = {{"availability first", false}, {"--redis-required", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RedisServer redis;
    const int metricsPort = FreePort();
    ChainOptions o{.gatewayArgs = {"--redis", redis.Url(), "--metrics-addr", std::to_string(metricsPort)},
                   .clientEnv = kNextCipher,
                   .gatewayEnv = kNextCipher};
    if (c.required) o.gatewayArgs.push_back("--redis-required");
    Chain chain(o);
    httplib::Client metrics("127.0.0.1", metricsPort);
    auto healthy = [&] {
      auto res = metrics.Get("/healthz");
      return res && res->status == 200;
    };
    auto echoes = [&] {
      Socket app(chain.ProxyPort(), 2000);
      return Socks5Connect(app, echo.Port()).Rep() == 0 && app.SendAll("ping") && app.RecvExactly(4) == "ping";
    };
    auto waitHealth = [&](bool want) {
      for (int i = 0; i < 40 && healthy() != want; ++i) std::this_thread::sleep_for(100ms);
      return healthy() == want;
    };
    ASSERT_TRUE(waitHealth(true));
    EXPECT_TRUE(echoes());

    redis.Stop();
    ASSERT_TRUE(chain.gateway->WaitForStderr(": down (", 5s)) << chain.gateway->Stderr();
    EXPECT_TRUE(waitHealth(!c.required)) << "/healthz while Redis is down";
    EXPECT_EQ(echoes(), !c.required) << "a new session while Redis is down";
    ASSERT_TRUE(chain.gateway->WaitForStderr("failed redis commands", 5s)) << chain.gateway->Stderr();
    auto page = metrics.Get("/metrics");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("strell_gateway_redis_up 0"), std::string::npos);
    EXPECT_EQ(page->body.find("strell_gateway_redis_errors_total 0"), std::string::npos) << "errors counted";

    redis.Start();
    EXPECT_TRUE(waitHealth(true)) << "/healthz once Redis is back";
    EXPECT_TRUE(echoes()) << "a new session once Redis is back";
  }
}

// A token added to the shared set is taken by every gateway; once removed it is refused by every
// gateway within a second, while a session opened with it runs on. Where Redis sends keyspace
// notifications the change is pushed (the set is otherwise read only every ten seconds), also after
// the gateways' subscriptions were cut; elsewhere the set is polled.
TEST(Fleet, TokenRemovedFromRedisIsRefusedByEveryGatewayWithinASecond) {
  TargetServer echo(TargetServer::Echo);
  const std::string request = TunnelClient::ConnectTo("127.0.0.1", echo.Port());
  auto within = [](std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return done();
  };
  for (const bool pushed : {true, false}) {
    SCOPED_TRACE(pushed ? "changes pushed" : "changes polled");
    RedisServer redis;
    if (pushed) ASSERT_EQ(redis.Cli("CONFIG SET notify-keyspace-events Kgs"), "OK\n");
    const std::vector<std::string> args = {"--redis", redis.Url(), "--redis-tokens-key", "strell:tokens"};
    FleetGateway a(args), b(args);
    const std::string how = pushed ? "changes to the set are pushed" : "changes to the set are not pushed";
    for (const FleetGateway* gw : {&a, &b}) EXPECT_TRUE(gw->process->WaitForStderr(how)) << gw->process->Stderr();
    int attempts = 0;  // each from an address of its own: refusals must not slow the next attempt down
    auto accepts = [&](const FleetGateway& gw, const std::string& token) {
      const std::string source = "127.0.1." + std::to_string(++attempts);
      return TunnelClient(gw.port, source).Handshake(token, request).accepted;
    };
    const std::string shared = "token-from-redis-0001";
    EXPECT_FALSE(accepts(a, shared));
    ASSERT_EQ(redis.Cli("SADD strell:tokens " + shared), "1\n");
    for (const FleetGateway* gw : {&a, &b})
      EXPECT_TRUE(within(1000ms, [&] { return accepts(*gw, shared); })) << gw->port;
    TunnelClient open(a.port);
    ASSERT_TRUE(open.Handshake(shared, request).accepted);

    ASSERT_EQ(redis.Cli("SREM strell:tokens " + shared), "1\n");
    for (const FleetGateway* gw : {&a, &b})
      EXPECT_TRUE(within(1000ms, [&] { return !accepts(*gw, shared); })) << gw->port;
    EXPECT_TRUE(open.Send("still here"));
    EXPECT_EQ(open.Recv(10), "still here") << "an open session runs on after its token is revoked";
    EXPECT_TRUE(TunnelClient(a.port).Handshake(kToken, request).accepted) << "the tokens given at start stay";

    if (!pushed) continue;
    redis.Cli("CLIENT KILL TYPE pubsub");
    const std::string later = "token-from-redis-0002";
    ASSERT_EQ(redis.Cli("SADD strell:tokens " + later), "1\n");
    for (const FleetGateway* gw : {&a, &b})
      EXPECT_TRUE(within(1000ms, [&] { return accepts(*gw, later); })) << gw->port;
  }
}

// Token guesses spread over the gateways are slowed as if they all came to one: after six failures
// in all (three at each, five are free) the guesser waits at the gateway it failed at last.
TEST(Fleet, FailedLoginsAreCountedAcrossTheFleet) {
  RedisServer redis;
  TargetServer echo(TargetServer::Echo);
  FleetGateway a({"--redis", redis.Url()}), b({"--redis", redis.Url()});
  const std::string request = TunnelClient::ConnectTo("127.0.0.1", echo.Port());
  for (int i = 0; i < 6; ++i) {
    TunnelClient guess((i % 2 ? b : a).port, "127.0.0.5");
    EXPECT_NE(guess.Handshake("guess-" + std::to_string(i), request).reason.find("AUTH_FAILED"), std::string::npos)
        << i;
    std::this_thread::sleep_for(100ms);  // the fleet's count comes back one round trip after the refusal
  }
  EXPECT_EQ(redis.Cli("--scan --pattern 'strell:fail:*'"), "strell:fail:7f000005\n") << "one key, the address in hex";
  auto out = TunnelClient(b.port, "127.0.0.5").Handshake(kToken, request);
  EXPECT_NE(out.reason.find("too many failed logins"), std::string::npos) << out.reason;
  EXPECT_TRUE(TunnelClient(b.port, "127.0.0.6").Handshake(kToken, request).accepted) << "another address is not slowed";
}

}  // namespace
}  // namespace testsupport

// Gateways behind a real haproxy that sends the PROXY protocol: records name the real client, a
// connection without a trusted header is closed and counted, and SIGTERM drains one gateway while
// the others take the new sessions.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include "tests/support/chain.h"
#include "tests/support/haproxy.h"
#include "tests/support/net.h"
#include "tests/support/tunnel_client.h"

namespace testsupport {
namespace {

const std::string kToken = ChainOptions().acceptedToken;

struct FleetGateway {
  explicit FleetGateway(std::vector<std::string> args = {"--proxy-protocol", "--proxy-from", "127.0.0.1/32"})
      : port(FreePort()), metricsPort(FreePort()) {
    std::vector<std::string> argv = {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(port), "--stats-interval", "0",
                                     "--metrics-addr", std::to_string(metricsPort), "--drain-timeout", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    process = std::make_unique<Process>(argv, std::map<std::string, std::string>{{"strell_gateway_tokens", kToken}});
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
  for (int i = 0; i < 4; ++i) OpenSession(balancer.Port(), echo.Port(), "127.0.0.3");
  for (const FleetGateway* gw : {&a, &b}) {
    ASSERT_TRUE(gw->process->WaitForStderr("\"stats\"", 5s, 2)) << gw->process->Stderr();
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

}  // namespace
}  // namespace testsupport

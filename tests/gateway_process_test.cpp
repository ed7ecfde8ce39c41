// strell-gateway as a process: what it refuses at start, its name lookups under the dial limit,
// and keep-alive on the sockets it holds for a session.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <regex>

#include "tests/support/chain.h"
#include "tests/support/fake_dns.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(Gateway, RefusesAtStart) {
  TargetServer busy(TargetServer::Silent);
  std::string busyAddr = "127.0.0.1:" + std::to_string(busy.Port());
  std::string freeAddr = "127.0.0.1:" + std::to_string(FreePort());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stderrHas;
  } cases[] = {
      {"bad table key", {"--listen", freeAddr, "--table-key", "abc"}, {}, "invalid key"},
      {"short next-cipher key", {"--listen", freeAddr, "--next-cipher-key", "short"}, {},
       "invalid next-cipher key: key size error: need 32 bytes"},
      {"long next-cipher key from the environment", {"--listen", freeAddr},
       {{"strell_next_cipher_key", std::string(33, 'k')}}, "invalid next-cipher key: key size error: need 32 bytes"},
      {"busy listen address", {"--listen", busyAddr}, {}, "listen tcp " + busyAddr + ": bind: address already in use"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {GatewayPath(), "--stats-interval", "1"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto env = c.env;
    env["strell_gateway_tokens"] = "tok";
    Process p(argv, env);
    auto status = p.Wait(5s);
    ASSERT_TRUE(status.has_value()) << c.name << " did not end";
    EXPECT_EQ(*status, 1) << c.name << "\n" << p.Stderr();
    EXPECT_NE(p.Stderr().find(c.stderrHas), std::string::npos) << c.name << "\n" << p.Stderr();
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << c.name << "\n" << p.Stderr();
  }
}

TEST(Gateway, NameThatIsNeverAnsweredHoldsUpNoOtherAndEndsWithinTheDialLimit) {
  TargetServer target(TargetServer::Echo);
  FakeDns dns({{"fast.test", {"127.0.0.1"}}, {"never.test", {}}});
  Chain chain({.gatewayEnv = {{"STRELL_NAME_SERVERS", dns.Address()}}});

  auto started = std::chrono::steady_clock::now();
  auto stuck = std::async(std::launch::async, [&] {
    Socket app(chain.ProxyPort());
    int rep = Socks5Connect(app, target.Port(), "never.test").Rep();
    return std::make_pair(rep, std::chrono::steady_clock::now() - started);
  });
  for (int i = 0; i < 100 && dns.Queries("never.test") == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(dns.Queries("never.test"), 0);

  Socket app(chain.ProxyPort());
  auto fastStarted = std::chrono::steady_clock::now();
  EXPECT_EQ(Socks5Connect(app, target.Port(), "fast.test").Rep(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - fastStarted, 1s);
  EXPECT_TRUE(app.SendAll("ping"));
  EXPECT_EQ(app.RecvExactly(4), "ping");

  auto [rep, took] = stuck.get();
  EXPECT_EQ(rep, 4);
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 3s);
  ASSERT_TRUE(chain.gateway->WaitForStderr("lookup never.test: i/o timeout"));
}

TEST(Gateway, KeepAliveOnTheTunnelAndTargetSockets) {
  TargetServer target(TargetServer::Echo);
  Chain chain;
  Socket app(chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
  // The kernel's default would first probe after two hours; ours, after a minute.
  std::regex keepAlive(R"(timer:\(keepalive,[0-9.]+sec,)");
  struct Case {
    const char* socket;
    std::string filter;
  } cases[] = {
      {"tunnel (accepted from strell)", "sport = :" + std::to_string(chain.GatewayPort())},
      {"target (dialled by the gateway)", "dport = :" + std::to_string(target.Port())},
  };
  for (const auto& c : cases) {
    std::string out = commandOutput("ss -tnoH state established '( " + c.filter + " )'");
    EXPECT_TRUE(std::regex_search(out, keepAlive)) << c.socket << "\n" << out;
  }
}

}  // namespace
}  // namespace testsupport

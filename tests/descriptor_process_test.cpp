// Both programs under a small descriptor limit: they raise the soft limit at start, and when
// connections use up every descriptor they wait instead of spinning and serve again afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/chain.h"
#include "tests/support/echo_loop.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

// CPU time (user and system) the process has used so far.
std::chrono::milliseconds cpuTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // the name may hold blanks
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

std::string limitLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Max open files", 0) == 0) return line;
  return "";
}

// Connections that stay silent; the kernel completes them whether or not the program accepts.
std::vector<Socket> idleConnections(int port, int count) {
  std::vector<Socket> idle;
  for (int i = 0; i < count; ++i) idle.emplace_back(port);
  return idle;
}

// The small limits below are counted for two event loops, which open three descriptors each at start;
// the number of loops otherwise follows the machine's cores.
const std::pair<const std::string, std::string> kTwoLoops{"STRELL_THREADS", "2"};

std::vector<std::string> limited(const std::string& nofile, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/prlimit", "--nofile=" + nofile});
  return argv;
}

// While its descriptors are used up: little CPU over a second and one log line for the burst.
void expectQuietWhileExhausted(Process& p, const char* who) {
  ASSERT_TRUE(p.WaitForStderr("temporary Accept() failure - accept tcp ")) << who << "\n" << p.Stderr();
  auto before = cpuTime(p.Pid());
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpuTime(p.Pid()) - before, 300ms) << who << " spins";
  EXPECT_EQ(p.StderrLines("temporary Accept() failure").size(), 1u) << who << "\n" << p.Stderr();
}

bool echoSessionWorks(int proxyPort, int echoPort) {
  Socket app(proxyPort);
  return Socks5Connect(app, echoPort).Rep() == 0 && app.SendAll("ping") && app.RecvExactly(4) == "ping";
}

// Sessions may still be ending when the connections close: try a few times, for at most 8 s.
bool servesAgain(int proxyPort, int echoPort) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (echoSessionWorks(proxyPort, echoPort)) return true;
    std::this_thread::sleep_for(500ms);
  }
  return false;
}

TEST(Descriptors, SoftLimitIsRaisedToTheHardLimit) {
  int port = FreePort();
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    const char* started;
  } cases[] = {
      {"strell",
       {StrellPath(), "-t", "t", "-o", "o", "-r", "127.0.0.1:1", "-l", "127.0.0.1:" + std::to_string(port)},
       {},
       "local listen addr"},
      {"strell-gateway",
       {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(port), "--stats-interval", "0"},
       {{"strell_gateway_tokens", "t"}},
       "Embeded socks5 server start"},
  };
  for (const auto& c : cases) {
    Process p(limited("64:4096", c.argv), c.env);
    ASSERT_TRUE(p.WaitForStderr(c.started)) << c.name << "\n" << p.Stderr();
    EXPECT_NE(limitLine(p.Pid()).find("4096                 4096"), std::string::npos)
        << c.name << ": " << limitLine(p.Pid());
  }
}

// Too few descriptors for the event loops is an error at start, said as such, not a crash later.
TEST(Descriptors, TooFewForTheEventLoopsIsAStartError) {
  const std::string address = "127.0.0.1:" + std::to_string(FreePort());
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"strell", {StrellPath(), "-t", "t", "-o", "o", "-r", "127.0.0.1:1", "-l", address}, {{"STRELL_THREADS", "8"}}},
      {"strell-gateway",
       {GatewayPath(), "--listen", address, "--stats-interval", "0"},
       {{"strell_gateway_tokens", "t"}, {"STRELL_THREADS", "8"}}},
  };
  for (const auto& c : cases) {
    Process p(limited("12:12", c.argv), c.env);
    EXPECT_EQ(p.Wait(), 1) << c.name << "\n" << p.Stderr();
    EXPECT_NE(p.Stderr().find("event loops: "), std::string::npos) << c.name << "\n" << p.Stderr();
    EXPECT_NE(p.Stderr().find("Too many open files"), std::string::npos) << c.name << "\n" << p.Stderr();
  }
}

TEST(Descriptors, ExhaustedGatewayWaitsAndServesAgain) {
  TargetServer echo(TargetServer::Echo);
  int gatewayPort = FreePort(), proxyPort = FreePort();
  Process gateway(limited("24:24", {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(gatewayPort),
                                    "--stats-interval", "0"}),
                  {{"strell_gateway_tokens", "tok"}, kTwoLoops});
  ASSERT_TRUE(gateway.WaitForStderr("Embeded socks5 server start")) << gateway.Stderr();
  Process client({StrellPath(), "-t", "tok", "-o", "me", "-r", "127.0.0.1:" + std::to_string(gatewayPort), "-l",
                  "127.0.0.1:" + std::to_string(proxyPort)});
  ASSERT_TRUE(client.WaitForStderr("local listen addr"));
  {
    auto idle = idleConnections(gatewayPort, 40);
    expectQuietWhileExhausted(gateway, "strell-gateway");
  }
  EXPECT_TRUE(servesAgain(proxyPort, echo.Port())) << gateway.Stderr();
  EXPECT_TRUE(gateway.Running());
}

TEST(Descriptors, ExhaustedClientAndItsControlEndpointWaitAndServeAgain) {
  TargetServer echo(TargetServer::Echo);
  Chain chain;
  int proxyPort = FreePort(), controlPort = FreePort();
  Process client(limited("40:40", {StrellPath(), "-t", "token-accepted-0001", "-o", "me", "-r",
                                   "127.0.0.1:" + std::to_string(chain.GatewayPort()), "-l",
                                   "127.0.0.1:" + std::to_string(proxyPort), "--ctl-addr",
                                   "127.0.0.1:" + std::to_string(controlPort)}),
                 {kTwoLoops});
  ASSERT_TRUE(client.WaitForStderr("local listen addr"));
  ASSERT_TRUE(WaitForPort(controlPort));
  Socket status(controlPort, 10000);
  {
    auto idle = idleConnections(proxyPort, 40);
    ASSERT_TRUE(status.SendAll("GET /signal?action=status HTTP/1.0\r\n\r\n"));  // waits in the control backlog
    expectQuietWhileExhausted(client, "strell");
  }
  EXPECT_NE(status.RecvAll().find("running"), std::string::npos) << client.Stderr();
  EXPECT_TRUE(servesAgain(proxyPort, echo.Port())) << client.Stderr();
  EXPECT_TRUE(client.Running());
}

// At scale: hundreds of live sessions use up the limit of one program. Every session already open
// goes on relaying, and once they close the program serves again.
TEST(Descriptors, ExhaustionUnderHundredsOfSessionsLeavesTheOpenOnesRelaying) {
  struct Case {
    const char* limitedProgram;
    bool gatewayLimited;
  } cases[] = {{"strell-gateway", true}, {"strell", false}};
  constexpr int kLimit = 1024;  // about 500 sessions: each program holds two descriptors per session
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limitedProgram);
    EchoLoop echo;  // holds every connection for as long as the test needs
    int gatewayPort = FreePort(), proxyPort = FreePort(), controlPort = FreePort();
    const std::string limit = std::to_string(kLimit) + ":" + std::to_string(kLimit);
    std::vector<std::string> gatewayArgv{GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(gatewayPort),
                                         "--stats-interval", "0"};
    std::vector<std::string> clientArgv{StrellPath(),
                                        "-t",
                                        "tok",
                                        "-o",
                                        "me",
                                        "-r",
                                        "127.0.0.1:" + std::to_string(gatewayPort),
                                        "-l",
                                        "127.0.0.1:" + std::to_string(proxyPort),
                                        "--ctl-addr",
                                        "127.0.0.1:" + std::to_string(controlPort)};
    Process gateway(c.gatewayLimited ? limited(limit, gatewayArgv) : gatewayArgv, {{"strell_gateway_tokens", "tok"}});
    ASSERT_TRUE(gateway.WaitForStderr("Embeded socks5 server start")) << gateway.Stderr();
    Process client(c.gatewayLimited ? clientArgv : limited(limit, clientArgv));
    ASSERT_TRUE(client.WaitForStderr("local listen addr"));

    // Sessions are opened one at a time, each proven by an echo (strell answers the application's
    // request before the gateway's side is known), until one fails.
    const auto echoes = [](Socket& app, size_t i) {
      const std::string message = "session " + std::to_string(i);
      return app.SendAll(message) && app.RecvExactly(message.size()) == message;
    };
    // The one that fails is closed at once, or waits in the listener's backlog (the application
    // gives up after its own 8 s) when the program found no descriptor to accept it with.
    std::vector<std::unique_ptr<Socket>> open;
    while (open.size() < kLimit) {
      auto app = std::make_unique<Socket>(proxyPort, 8000);
      if (Socks5Connect(*app, echo.Port()).Rep() != 0 || !echoes(*app, open.size())) break;
      open.push_back(std::move(app));
    }
    EXPECT_GT(open.size(), 400u);
    EXPECT_LT(open.size(), static_cast<size_t>(kLimit / 2));
    int relaying = 0;
    for (size_t i = 0; i < open.size(); ++i) relaying += echoes(*open[i], i) ? 1 : 0;
    EXPECT_EQ(relaying, static_cast<int>(open.size())) << "open sessions stopped relaying";

    open.clear();
    EXPECT_TRUE(servesAgain(proxyPort, echo.Port())) << client.Stderr() << gateway.Stderr();
    Socket status(controlPort);
    ASSERT_TRUE(status.SendAll("GET /signal?action=status HTTP/1.0\r\n\r\n"));
    EXPECT_NE(status.RecvAll().find("running"), std::string::npos);
    EXPECT_TRUE(gateway.Running());
    EXPECT_TRUE(client.Running());
  }
}

}  // namespace
}  // namespace testsupport

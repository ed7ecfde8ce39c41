// strell in global mode: a client namespace whose 10.0.0.0/8 is routed into strell's adapter, a
// gateway namespace with strell-gateway and an HTTP server on 10.1.2.3, a veth pair between them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "tests/support/chain.h"
#include "tests/support/process.h"

namespace {

using namespace testsupport;

// Runs argv to completion; returns its standard output.
std::string run(std::vector<std::string> argv, int* status = nullptr) {
  Process p(std::move(argv));
  auto code = p.Wait(60s);
  if (status) *status = code.value_or(-1);
  return p.Stdout();
}

class GlobalMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string id = std::to_string(getpid());
    cli = "strell-c" + id;
    gw = "strell-g" + id;
    ASSERT_EQ(ip({"netns", "add", cli}), 0);
    ASSERT_EQ(ip({"netns", "add", gw}), 0);
    ASSERT_EQ(ip({"-n", cli, "link", "add", "vc", "type", "veth", "peer", "name", "vg", "netns", gw}), 0);
    ASSERT_EQ(ip({"-n", cli, "addr", "add", "192.168.251.1/24", "dev", "vc"}), 0);
    ASSERT_EQ(ip({"-n", gw, "addr", "add", "192.168.251.2/24", "dev", "vg"}), 0);
    ASSERT_EQ(ip({"-n", gw, "addr", "add", "10.1.2.3/32", "dev", "lo"}), 0);
    for (const auto& ns : {cli, gw}) {
      ASSERT_EQ(ip({"-n", ns, "link", "set", "lo", "up"}), 0);
      ASSERT_EQ(ip({"-n", ns, "link", "set", ns == cli ? "vc" : "vg", "up"}), 0);
    }
    dir = "/tmp/" + gw;
    mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/index.html") << "hello through the tunnel\n";
    web = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", gw, "python3", "-m", "http.server", "80",
                                                             "--bind", "10.1.2.3", "--directory", dir});
    gateway = std::make_unique<Process>(
        std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", gw, GatewayPath(), "--listen", "192.168.251.2:31251", "--stats-interval", "0"},
        std::map<std::string, std::string>{{"strell_gateway_tokens", "token-accepted-0001"}});
    ASSERT_TRUE(gateway->WaitForStderr("Embeded socks5 server start")) << gateway->Stderr();
    client = std::make_unique<Process>(std::vector<std::string>{
        "/usr/sbin/ip", "netns", "exec", cli, StrellPath(), "-t", "token-accepted-0001", "-o", "user-1", "-r", "192.168.251.2:31251",
        "-l", "127.0.0.1:32101", "--global", "--routes", "10.0.0.0/8"});
    ASSERT_TRUE(client->WaitForStderr("set routes [10.0.0.0/8]", 10s)) << client->Stderr();
    ASSERT_TRUE(client->WaitForStderr("ip [route add 10.0.0.0/8 dev strell]", 10s)) << client->Stderr();
    for (int i = 0; i < 50 && curl({"http://10.1.2.3/"}).find("hello") == std::string::npos; ++i) usleep(100000);
  }
  void TearDown() override {
    client.reset();
    gateway.reset();
    web.reset();
    ip({"netns", "del", cli});
    ip({"netns", "del", gw});
    run({"/bin/rm", "-rf", dir});
  }
  int ip(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/sbin/ip");
    int status = -1;
    run(args, &status);
    return status;
  }
  std::string curl(std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/sbin/ip", "netns", "exec", cli, "/usr/bin/curl", "-s", "-m", "20", "--noproxy", "*"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }

  std::string cli, gw, dir;
  std::unique_ptr<Process> web, gateway, client;
};

TEST_F(GlobalMode, PlainConnectionGoesThroughTheTunnel) {
  EXPECT_EQ(curl({"http://10.1.2.3/"}), "hello through the tunnel\n") << client->Stderr();
  EXPECT_TRUE(client->WaitForStderr("<-> 10.1.2.3:80")) << client->Stderr();
  // Both ends write their session record, joined by the same log identifier.
  ASSERT_TRUE(client->WaitForStderr("\"logId\"", 10s)) << client->Stderr();
  ASSERT_TRUE(gateway->WaitForStderr("\"logId\"", 10s)) << gateway->Stderr();
  auto idOf = [](const std::string& log) {
    auto at = log.find("\"logId\":\"");
    return at == std::string::npos ? std::string() : log.substr(at + 9, 32);
  };
  EXPECT_EQ(idOf(client->Stderr()), idOf(gateway->Stderr()));
  EXPECT_NE(gateway->Stderr().find("-10.1.2.3:80\""), std::string::npos) << gateway->Stderr();
  for (const auto& text : {"set proxy socks5://127.0.0.1:32101", "set device strell", "ip [addr add 198.18.0.0/15 dev strell]",
                           "init tcpip stack"})
    EXPECT_TRUE(client->WaitForStderr(text, 1s)) << text;
}

TEST_F(GlobalMode, HundredParallelConnectionsAndAUdpBurst) {
  run({"/usr/sbin/ip", "netns", "exec", cli, "python3", "-c",
       "import socket\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
       "[s.sendto(b'x'*512,('10.1.2.3',9999)) for _ in range(3000)]"});
  std::vector<std::string> args{"-Z", "--parallel-max", "100", "-o", "/dev/null", "-w", "%{http_code}\\n"};
  for (int i = 0; i < 100; ++i) {
    args.push_back("http://10.1.2.3/");
  }
  std::string codes = curl(args);
  EXPECT_EQ(Count(codes, "200"), 100u) << codes << client->Stderr().substr(0, 3000);
  // After the burst, TCP still flows.
  EXPECT_EQ(curl({"http://10.1.2.3/"}), "hello through the tunnel\n");
}

}  // namespace

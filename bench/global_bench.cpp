// Global-mode benchmark: captured TCP throughput (1 and 8 streams) and new captured connections
// per second, each as a ratio against the same transfers made through strell's SOCKS5 listener in
// the same run. Needs root: it builds a client and a gateway network namespace of its own (traffic
// never leaves them) and removes them at the end.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/chain.h"
#include "tests/support/process.h"

using namespace bench;
using testsupport::Process;

namespace {

const std::string kTarget = "10.1.2.3";
constexpr int kSourcePort = 80, kPongPort = 81, kProxyPort = 32101;

int run(std::vector<std::string> argv) {
  Process p(std::move(argv));
  return p.Wait(std::chrono::seconds(60)).value_or(-1);
}

// Inside the gateway namespace: the targets, until killed.
int serve() {
  testsupport::TargetServer src(source, kTarget, kSourcePort), pongs(pong, kTarget, kPongPort);
  for (;;) pause();
}

// Inside the client namespace: each figure captured and through the listener, the two in turn, best of five rounds
// (a transfer takes a fraction of a second, so one busy moment of the shared cores would decide a single one).
int measure() {
  throughput(kTarget, kSourcePort, 0, 1);  // warm-up
  const std::vector<int> ways = {0, kProxyPort};
  auto one = bestOf(ways, [](int proxy) { return throughput(kTarget, kSourcePort, proxy, 1); });
  auto eight = bestOf(ways, [](int proxy) { return throughput(kTarget, kSourcePort, proxy, 8); });
  auto cps = bestOf(ways, [](int proxy) { return connectionsPerSecond(kTarget, kPongPort, proxy, 1000); });
  std::printf("best of 5 rounds, captured and through the listener in turn\n");
  std::printf("captured throughput, 1 stream:  %8.1f MB/s  via listener %8.1f MB/s  ratio %.3f\n", one[0], one[1],
              one[0] / one[1]);
  std::printf("captured throughput, 8 streams: %8.1f MB/s  via listener %8.1f MB/s  ratio %.3f\n", eight[0], eight[1],
              eight[0] / eight[1]);
  std::printf("new captured connections:       %8.0f/s    via listener %8.0f/s    ratio %.3f\n", cps[0], cps[1],
              cps[0] / cps[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--serve") return serve();
  if (mode == "--measure") return measure();

  raiseDescriptorLimit(65536);
  const std::string self = "/proc/self/exe", id = std::to_string(getpid());
  const std::string cli = "bench-c" + id, gw = "bench-g" + id;
  std::string exe(4096, '\0');
  exe.resize(static_cast<size_t>(readlink(self.c_str(), exe.data(), exe.size())));
  const std::vector<std::vector<std::string>> setup = {
      {"ip", "netns", "add", cli},
      {"ip", "netns", "add", gw},
      {"ip", "-n", cli, "link", "add", "vc", "type", "veth", "peer", "name", "vg", "netns", gw},
      {"ip", "-n", cli, "addr", "add", "192.168.252.1/24", "dev", "vc"},
      {"ip", "-n", gw, "addr", "add", "192.168.252.2/24", "dev", "vg"},
      {"ip", "-n", gw, "addr", "add", kTarget + "/32", "dev", "lo"},
      {"ip", "-n", cli, "link", "set", "lo", "up"},
      {"ip", "-n", gw, "link", "set", "lo", "up"},
      {"ip", "-n", cli, "link", "set", "vc", "up"},
      {"ip", "-n", gw, "link", "set", "vg", "up"},
  };
  int status = 0;
  for (auto argv2 : setup) {
    argv2[0] = "/usr/sbin/ip";
    if (run(argv2) != 0) {
      std::fprintf(stderr, "namespace setup failed (root needed)\n");
      status = 1;
      break;
    }
  }
  if (status == 0) {
    Process targets({"/usr/sbin/ip", "netns", "exec", gw, exe, "--serve"});
    Process gateway({"/usr/sbin/ip", "netns", "exec", gw, testsupport::GatewayPath(), "--listen", "192.168.252.2:31251",
                     "--stats-interval", "0"},
                    {{"strell_gateway_tokens", "bench-token"}});
    gateway.WaitForStderr("Embeded socks5 server start");
    Process client(
        {"/usr/sbin/ip", "netns", "exec", cli, testsupport::StrellPath(), "-t", "bench-token", "-o", "bench", "-r",
         "192.168.252.2:31251", "-l", "127.0.0.1:" + std::to_string(kProxyPort), "--global", "--routes", "10.0.0.0/8"},
        {{"strell_proxy_global", "\x01"}});
    if (!client.WaitForStderr("route add 10.0.0.0/8", std::chrono::seconds(10))) {
      std::fprintf(stderr, "strell did not start global mode:\n%s\n", client.Stderr().c_str());
      status = 1;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Process measurer({"/usr/sbin/ip", "netns", "exec", cli, exe, "--measure"});
      status = measurer.Wait(std::chrono::minutes(10)).value_or(1);
      std::fputs(measurer.Stdout().c_str(), stdout);
    }
  }
  run({"/usr/sbin/ip", "netns", "del", cli});
  run({"/usr/sbin/ip", "netns", "del", gw});
  return status;
}

// Fleet benchmark: new sessions per second and throughput through strell, HAProxy (PROXY protocol
// v2) and 1, 2 and 3 gateways sharing one Redis (every session switched to the AEAD stream, so that
// each claims its salt there), against strell and one gateway alone; and Redis' part of a session:
// commands per session and Redis' own microseconds per command. On two cores the balancer, Redis and
// the extra gateways share the cores with everything else: the figures show the fleet's overhead,
// not its scaling.
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/haproxy.h"
#include "tests/support/redis_server.h"

using namespace bench;
using testsupport::Chain;
using testsupport::ChainOptions;
using testsupport::HAProxy;
using testsupport::Process;
using testsupport::RedisServer;
using testsupport::TargetServer;

namespace {

constexpr int kSessions = 2000, kParallel = 4, kStreams = 4;
const std::map<std::string, std::string> kNextCipher = {{"strell_next_cipher", "true"}};
const std::string kToken = ChainOptions().acceptedToken;

struct Gateway {
  explicit Gateway(const std::string& redisUrl) : port(testsupport::FreePort()), metricsPort(testsupport::FreePort()) {
    auto env = kNextCipher;
    env["strell_gateway_tokens"] = kToken;
    process = std::make_unique<Process>(
        std::vector<std::string>{testsupport::GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(port),
                                 "--stats-interval", "0", "--metrics-addr", std::to_string(metricsPort),
                                 "--proxy-protocol", "--proxy-from", "127.0.0.1/32", "--redis", redisUrl},
        env);
    if (!process->WaitForStderr("Embeded socks5 server start")) throw std::runtime_error(process->Stderr());
  }
  int port, metricsPort;
  std::unique_ptr<Process> process;
};

struct Figures {
  double sessionsPerSecond, megabytesPerSecond;
};

Figures measure(int proxyPort) {
  TargetServer pongTarget(pong), bulk([](int fd) { sendBytes(fd, kStreamBytes / 4); });
  return {connectionsPerSecond("127.0.0.1", pongTarget.Port(), proxyPort, kSessions, kParallel),
          throughput("127.0.0.1", bulk.Port(), proxyPort, kStreams)};
}

// Calls and Redis' microseconds of one command, from INFO commandstats.
struct CommandStats {
  long calls = 0;
  double usec = 0;
};
CommandStats commandStats(const RedisServer& redis, const std::string& command) {
  const std::string info = redis.Cli("INFO commandstats");
  std::smatch m;
  if (!std::regex_search(info, m, std::regex("cmdstat_" + command + ":calls=(\\d+),usec=(\\d+)"))) return {};
  return {std::stol(m[1]), std::stod(m[2])};
}

}  // namespace

int main() {
  raiseDescriptorLimit(65536);
  ChainOptions options;
  options.clientEnv = options.gatewayEnv = kNextCipher;
  Chain chain(options);
  const Figures alone = measure(chain.ProxyPort());
  chain.gateway.reset();  // its port is the balancer's from now on

  std::printf("fleet, %d sessions %d at a time / %d streams of %zu MiB; AEAD stream:\n", kSessions, kParallel, kStreams,
              (kStreamBytes / 4) >> 20);
  std::printf("  one gateway alone          %7.0f sessions/s  %7.1f MB/s\n", alone.sessionsPerSecond,
              alone.megabytesPerSecond);
  RedisServer redis;
  for (int size = 1; size <= 3; ++size) {
    std::vector<std::unique_ptr<Gateway>> gateways;
    std::vector<HAProxy::Backend> backends;
    for (int i = 0; i < size; ++i) {
      gateways.push_back(std::make_unique<Gateway>(redis.Url()));
      backends.push_back({gateways.back()->port, gateways.back()->metricsPort});
    }
    HAProxy balancer(backends, chain.GatewayPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first health checks
    const CommandStats before = commandStats(redis, "set");
    const Figures fleet = measure(chain.ProxyPort());
    const CommandStats after = commandStats(redis, "set");
    const long sessions = kSessions + kStreams;
    std::printf(
        "  HAProxy + %d gateway%s      %7.0f sessions/s  %7.1f MB/s   %5.3f / %5.3f of alone   "
        "Redis: %.2f SET per session, %.2f us each in Redis\n",
        size, size > 1 ? "s" : " ", fleet.sessionsPerSecond, fleet.megabytesPerSecond,
        fleet.sessionsPerSecond / alone.sessionsPerSecond, fleet.megabytesPerSecond / alone.megabytesPerSecond,
        double(after.calls - before.calls) / sessions,
        after.calls > before.calls ? (after.usec - before.usec) / double(after.calls - before.calls) : 0.0);
  }
  std::printf("(two shared cores: the balancer, Redis and the gateways compete with strell and the targets)\n");
}

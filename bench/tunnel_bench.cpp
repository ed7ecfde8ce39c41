// Tunnel benchmark: throughput of 1 and 8 streams and connections per second through strell and
// strell-gateway, each as a ratio against the same work done directly against the target in the
// same run (and the AEAD stream against the table cipher); and the resident memory per idle session
// of both programs with 1,000 sessions open.
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/chain.h"
#include "bench/bench_support.h"
#include "tests/support/net.h"

using namespace testsupport;

namespace {

using namespace bench;

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main() {
  rlimit files{65536, 65536};
  setrlimit(RLIMIT_NOFILE, &files);  // 1,000 sessions need about 4,000 descriptors per side
  Chain chain;
  int proxy = chain.ProxyPort();

  {
    TargetServer target(source);
    throughput("127.0.0.1", target.Port(), proxy, 1);  // warm-up
    double direct1 = throughput("127.0.0.1", target.Port(), 0, 1), tunnel1 = throughput("127.0.0.1", target.Port(), proxy, 1);
    double direct8 = throughput("127.0.0.1", target.Port(), 0, 8), tunnel8 = throughput("127.0.0.1", target.Port(), proxy, 8);
    std::printf("throughput, 1 stream:   tunnel %8.1f MB/s  direct %8.1f MB/s  ratio %.3f\n", tunnel1, direct1, tunnel1 / direct1);
    std::printf("throughput, 8 streams:  tunnel %8.1f MB/s  direct %8.1f MB/s  ratio %.3f\n", tunnel8, direct8, tunnel8 / direct8);
  }
  {
    // The same single stream with the AEAD stream cipher switched on at both ends.
    const std::map<std::string, std::string> on = {{"strell_next_cipher", "true"}};
    Chain aeadChain({.clientEnv = on, .gatewayEnv = on});
    TargetServer target(source);
    double direct = throughput("127.0.0.1", target.Port(), 0, 1), simple = throughput("127.0.0.1", target.Port(), proxy, 1);
    double aead = throughput("127.0.0.1", target.Port(), aeadChain.ProxyPort(), 1);
    std::printf("throughput, 1 stream, aead: %8.1f MB/s  ratio to simple %.3f  ratio to direct %.3f\n", aead,
                aead / simple, aead / direct);
  }
  {
    TargetServer target(pong);
    double direct = connectionsPerSecond("127.0.0.1", target.Port(), 0, 2000);
    double tunnel = connectionsPerSecond("127.0.0.1", target.Port(), proxy, 2000);
    std::printf("connections per second: tunnel %8.0f/s    direct %8.0f/s    ratio %.3f\n", tunnel, direct, tunnel / direct);
  }
  {
    TargetServer target(TargetServer::Silent);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long clientBefore = rssKiB(chain.client->Pid()), gatewayBefore = rssKiB(chain.gateway->Pid());
    constexpr int kIdle = 1000;
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < kIdle; ++i) {
      if (auto s = open("127.0.0.1", target.Port(), proxy)) idle.push_back(std::move(s));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long clientAfter = rssKiB(chain.client->Pid()), gatewayAfter = rssKiB(chain.gateway->Pid());
    std::printf("idle sessions open: %zu\n", idle.size());
    std::printf("resident memory per idle session: strell %.1f KiB, strell-gateway %.1f KiB (relay buffers alone: 32 KiB)\n",
                double(clientAfter - clientBefore) / double(idle.size()),
                double(gatewayAfter - gatewayBefore) / double(idle.size()));
  }
  return 0;
}

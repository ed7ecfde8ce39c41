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
#include "tests/support/net.h"

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kStreamBytes = 256u << 20;

// Sends `kStreamBytes` from one preallocated buffer, then closes.
void source(int fd) {
  static const std::string chunk(1 << 20, 'x');
  size_t sent = 0;
  while (sent < kStreamBytes) {
    ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), kStreamBytes - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Answers one small request with a small reply, then closes.
void pong(int fd) {
  char buf[16];
  if (recv(fd, buf, sizeof buf, 0) > 0) send(fd, "pong", 4, MSG_NOSIGNAL);
}

size_t drain(Socket& s) {
  size_t total = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = recv(s.Fd(), buf, sizeof buf, 0);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

// Opens a connection to the target, through the proxy when proxyPort is set.
std::unique_ptr<Socket> open(int targetPort, int proxyPort) {
  auto s = std::make_unique<Socket>(proxyPort ? proxyPort : targetPort, 30000);
  if (proxyPort && Socks5Connect(*s, targetPort).Rep() != 0) return nullptr;
  return s;
}

// MB/s of `streams` parallel downloads of kStreamBytes each.
double throughput(int targetPort, int proxyPort, int streams) {
  std::atomic<size_t> total{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < streams; ++i) {
    threads.emplace_back([&] {
      if (auto s = open(targetPort, proxyPort)) total += drain(*s);
    });
  }
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return double(total) / secs / 1e6;
}

// Connections per second, each a request and its reply, 8 at a time.
double connectionsPerSecond(int targetPort, int proxyPort, int count) {
  std::atomic<int> next{0}, done{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (next++ < count) {
        auto s = open(targetPort, proxyPort);
        if (!s) continue;
        s->SendAll("ping");
        if (s->RecvExactly(4) == "pong") ++done;
      }
    });
  }
  for (auto& t : threads) t.join();
  return done / std::chrono::duration<double>(Clock::now() - start).count();
}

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
    throughput(target.Port(), proxy, 1);  // warm-up
    double direct1 = throughput(target.Port(), 0, 1), tunnel1 = throughput(target.Port(), proxy, 1);
    double direct8 = throughput(target.Port(), 0, 8), tunnel8 = throughput(target.Port(), proxy, 8);
    std::printf("throughput, 1 stream:   tunnel %8.1f MB/s  direct %8.1f MB/s  ratio %.3f\n", tunnel1, direct1, tunnel1 / direct1);
    std::printf("throughput, 8 streams:  tunnel %8.1f MB/s  direct %8.1f MB/s  ratio %.3f\n", tunnel8, direct8, tunnel8 / direct8);
  }
  {
    // The same single stream with the AEAD stream cipher switched on at both ends.
    const std::map<std::string, std::string> on = {{"strell_next_cipher", "true"}};
    Chain aeadChain({.clientEnv = on, .gatewayEnv = on});
    TargetServer target(source);
    double direct = throughput(target.Port(), 0, 1), simple = throughput(target.Port(), proxy, 1);
    double aead = throughput(target.Port(), aeadChain.ProxyPort(), 1);
    std::printf("throughput, 1 stream, aead: %8.1f MB/s  ratio to simple %.3f  ratio to direct %.3f\n", aead,
                aead / simple, aead / direct);
  }
  {
    TargetServer target(pong);
    double direct = connectionsPerSecond(target.Port(), 0, 2000);
    double tunnel = connectionsPerSecond(target.Port(), proxy, 2000);
    std::printf("connections per second: tunnel %8.0f/s    direct %8.0f/s    ratio %.3f\n", tunnel, direct, tunnel / direct);
  }
  {
    TargetServer target(TargetServer::Silent);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long clientBefore = rssKiB(chain.client->Pid()), gatewayBefore = rssKiB(chain.gateway->Pid());
    constexpr int kIdle = 1000;
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < kIdle; ++i) {
      if (auto s = open(target.Port(), proxy)) idle.push_back(std::move(s));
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

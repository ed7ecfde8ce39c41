#pragma once
// What the benchmarks share: a bulk source and a ping-pong target, the two measurements made
// directly and through a SOCKS5 proxy, and the descriptor limit.
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace bench {

using testsupport::Socket;
using Clock = std::chrono::steady_clock;

constexpr size_t kStreamBytes = 256u << 20;

// Sends `bytes` from one preallocated buffer (the caller then closes).
inline void sendBytes(int fd, size_t bytes) {
  static const std::string chunk(1 << 20, 'x');
  size_t sent = 0;
  while (sent < bytes) {
    ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), bytes - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

inline void source(int fd) { sendBytes(fd, kStreamBytes); }

// Answers one small request with a small reply, then closes.
inline void pong(int fd) {
  char buf[16];
  if (recv(fd, buf, sizeof buf, 0) > 0) send(fd, "pong", 4, MSG_NOSIGNAL);
}

inline size_t drain(Socket& s) {
  size_t total = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = recv(s.Fd(), buf, sizeof buf, 0);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

// A connection to host:port, through the SOCKS5 proxy on 127.0.0.1:proxyPort when that is set.
inline std::unique_ptr<Socket> open(const std::string& host, int port, int proxyPort) {
  auto s = proxyPort ? std::make_unique<Socket>(proxyPort, 30000) : std::make_unique<Socket>(host, port, 30000);
  if (!s->Connected()) return nullptr;
  if (proxyPort && testsupport::Socks5Connect(*s, port, host).Rep() != 0) return nullptr;
  return s;
}

// MB/s of `streams` parallel downloads from a source.
inline double throughput(const std::string& host, int port, int proxyPort, int streams) {
  std::atomic<size_t> total{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < streams; ++i) {
    threads.emplace_back([&] {
      if (auto s = open(host, port, proxyPort)) total += drain(*s);
    });
  }
  for (auto& t : threads) t.join();
  return double(total) / std::chrono::duration<double>(Clock::now() - start).count() / 1e6;
}

// Connections per second to a pong target, each a request and its reply, `parallel` at a time.
inline double connectionsPerSecond(const std::string& host, int port, int proxyPort, int count, int parallel = 8) {
  std::atomic<int> next{0}, done{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < parallel; ++i) {
    threads.emplace_back([&] {
      while (next++ < count) {
        auto s = open(host, port, proxyPort);
        if (!s) continue;
        s->SendAll("ping");
        if (s->RecvExactly(4) == "pong") ++done;
      }
    });
  }
  for (auto& t : threads) t.join();
  return done / std::chrono::duration<double>(Clock::now() - start).count();
}

// Raises the descriptor limit of this process (and so of the children it starts afterwards) to
// `wanted`, above the hard limit where this process may (root); else to the hard limit. Returns the limit.
inline rlim_t raiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < wanted) {
    rlimit raised{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return wanted;
  }
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// Resident memory and open descriptors of both programs of a chain.
struct ChainFigures {
  long clientKiB, gatewayKiB;
  int clientFds, gatewayFds;
};

inline ChainFigures chainFigures(const testsupport::Chain& chain) {
  const pid_t client = chain.client->Pid(), gateway = chain.gateway->Pid();
  return {testsupport::ResidentKiB(client), testsupport::ResidentKiB(gateway), testsupport::OpenDescriptors(client),
          testsupport::OpenDescriptors(gateway)};
}

// The best of `rounds` for each way, the ways taken in turn within a round, so that a busy moment on the shared
// cores falls on all of them alike.
inline std::vector<double> bestOf(const std::vector<int>& ways, const std::function<double(int way)>& measure,
                                  int rounds = 5) {
  std::vector<double> best(ways.size(), 0);
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < ways.size(); ++i) best[i] = std::max(best[i], measure(ways[i]));
  }
  return best;
}

}  // namespace bench

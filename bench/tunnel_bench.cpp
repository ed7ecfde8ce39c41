// Tunnel benchmark, every figure next to a baseline measured in the same run: bulk throughput of 1
// and 8 streams through strell and strell-gateway (table cipher, then the AEAD stream) against Dante
// as a one-hop SOCKS5 server and against a direct connection; new sessions per second through the
// chain against Dante; and the resident memory per idle session of both programs with 10,000
// sessions open.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dante.h"
#include "tests/support/chain.h"
#include "tests/support/net.h"

using namespace bench;
using testsupport::Chain;
using testsupport::TargetServer;

namespace {

constexpr int kIdleSessions = 10000;

// Goals the figures are held against.
constexpr double kTableOfDante = 0.9, kAeadOfTable = 0.85, kSessionsOfDante = 1.0, kIdleKiB = 16;

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The ways to the targets: directly (0), or through a SOCKS5 listener on 127.0.0.1.
struct Paths {
  int dante = 0;
  int table = 0;
  int aead = 0;
};

constexpr int kRounds = 5;

void throughputFigures(const Paths& via, int streams, size_t bytesPerStream) {
  TargetServer target([bytesPerStream](int fd) { sendBytes(fd, bytesPerStream); });
  auto best = bestOf(
      {0, via.dante, via.table, via.aead},
      [&](int proxy) { return throughput("127.0.0.1", target.Port(), proxy, streams); }, kRounds);
  const double direct = best[0], dante = best[1], table = best[2], aead = best[3];
  std::printf("throughput, %d stream%s of %zu MiB, best of %d:\n", streams, streams > 1 ? "s" : "",
              bytesPerStream >> 20, kRounds);
  std::printf("  direct               %8.1f MB/s\n", direct);
  std::printf("  Dante one hop        %8.1f MB/s  %5.3f of direct\n", dante, dante / direct);
  std::printf("  chain, table cipher  %8.1f MB/s  %5.3f of Dante  %5.3f of direct", table, table / dante,
              table / direct);
  if (streams == 1) std::printf("   goal >= %.1f of Dante: %s", kTableOfDante, verdict(table / dante >= kTableOfDante));
  std::printf(
      "\n  chain, AEAD stream   %8.1f MB/s  %5.3f of table  %5.3f of Dante  %5.3f of direct   goal >= %.2f of table: "
      "%s\n",
      aead, aead / table, aead / dante, aead / direct, kAeadOfTable, verdict(aead / table >= kAeadOfTable));
}

void sessionFigures(const Paths& via, int count, int parallel) {
  TargetServer target(pong);
  auto best = bestOf(
      {via.dante, via.table},
      [&](int proxy) { return connectionsPerSecond("127.0.0.1", target.Port(), proxy, count, parallel); }, kRounds);
  const double dante = best[0], chain = best[1];
  std::printf("new sessions per second, %d %s (%d request/reply sessions), best of %d:\n", parallel,
              parallel == 1 ? "at a time" : "in parallel", count, kRounds);
  std::printf("  Dante one hop        %8.0f/s\n", dante);
  std::printf("  chain, table cipher  %8.0f/s    %5.3f of Dante   goal >= %.1f of Dante: %s\n", chain, chain / dante,
              kSessionsOfDante, verdict(chain / dante >= kSessionsOfDante));
}

// A fresh chain, so that memory freed by earlier figures does not hide what the sessions take.
void idleSessionFigures(int sessions) {
  Chain chain;
  TargetServer target(nullptr), pongs(pong);  // the first holds every connection, unread
  // A few sessions first, so that thread pools and allocator arenas exist before the "before" figure.
  connectionsPerSecond("127.0.0.1", pongs.Port(), chain.ProxyPort(), 16, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const pid_t client = chain.client->Pid(), gateway = chain.gateway->Pid();
  const long clientBefore = testsupport::ResidentKiB(client), gatewayBefore = testsupport::ResidentKiB(gateway);

  std::vector<std::unique_ptr<testsupport::Socket>> idle(static_cast<size_t>(sessions));
  std::vector<std::thread> openers;
  for (int t = 0; t < 4; ++t) {
    openers.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < idle.size(); i += 4)
        idle[i] = open("127.0.0.1", target.Port(), chain.ProxyPort());
    });
  }
  for (auto& t : openers) t.join();
  size_t opened = 0;
  for (auto& s : idle) opened += s != nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long clientAfter = testsupport::ResidentKiB(client), gatewayAfter = testsupport::ResidentKiB(gateway);

  std::printf("resident memory per idle session (%zu of %d sessions open through the chain, RSS before -> after):\n",
              opened, sessions);
  for (auto [name, before, after] : {std::tuple{"strell        ", clientBefore, clientAfter},
                                     std::tuple{"strell-gateway", gatewayBefore, gatewayAfter}}) {
    double perSession = double(after - before) / double(opened ? opened : 1);
    std::printf("  %s  %6.1f KiB  %5.2f of the %.0f KiB goal: %s   (%ld -> %ld KiB)\n", name, perSession,
                perSession / kIdleKiB, kIdleKiB, verdict(perSession <= kIdleKiB), before, after);
  }
}

void run() {
  // Each idle session holds two descriptors here (client and target side) and two in each program,
  // which inherit the limit; where the hard limit cannot be raised it caps the count.
  constexpr rlim_t kSpare = 100;
  const rlim_t limit = raiseDescriptorLimit(2 * kIdleSessions + kSpare);
  const int idleSessions = static_cast<int>(std::min<rlim_t>(kIdleSessions, (limit - kSpare) / 2));
  if (idleSessions < kIdleSessions) {
    std::printf("descriptor limit %llu (hard, not raisable here): %d idle sessions instead of %d\n",
                static_cast<unsigned long long>(limit), idleSessions, kIdleSessions);
  }

  testsupport::ChainOptions aeadOn;
  aeadOn.clientEnv = aeadOn.gatewayEnv = {{"strell_next_cipher", "true"}};
  Dante dante;
  Chain table, aead(aeadOn);
  const Paths via{.dante = dante.Port(), .table = table.ProxyPort(), .aead = aead.ProxyPort()};
  {
    TargetServer target(pong);  // warm-up: first sessions on every path
    for (int proxy : {0, via.dante, via.table, via.aead})
      connectionsPerSecond("127.0.0.1", target.Port(), proxy, 32, 4);
  }

  throughputFigures(via, 1, 256u << 20);
  throughputFigures(via, 8, 64u << 20);
  sessionFigures(via, 500, 1);
  sessionFigures(via, 1000, 4);
  idleSessionFigures(idleSessions);
}

}  // namespace

int main() {
  try {
    run();
  } catch (const std::exception& e) {  // unwinds, so that every child is stopped
    std::fprintf(stderr, "bench_tunnel: %s\n", e.what());
    return 1;
  }
  return 0;
}

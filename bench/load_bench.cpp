// Load: 10,000 sessions open at once through strell and strell-gateway on loopback, and every one of
// them relaying at the same time. Prints the descriptors both programs hold, their resident memory
// per session while the sessions wait and after all of them have relayed (against the waiting figure
// of the same run), and what is left once the sessions close.
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/chain.h"
#include "tests/support/echo_loop.h"
#include "tests/support/net.h"

using namespace bench;
using testsupport::Chain;

namespace {

constexpr int kSessions = 10000;
constexpr size_t kBurst = 16 << 10;  // sent through every session at once
constexpr int kOpeners = 4;

void print(const char* when, const ChainFigures& s) {
  std::printf("  %-34s strell %7ld KiB %6d fds   strell-gateway %7ld KiB %6d fds\n", when, s.clientKiB, s.clientFds,
              s.gatewayKiB, s.gatewayFds);
}

// Runs `work(i)` for every i below `count` on kOpeners threads.
template <typename Work>
void inParallel(int count, Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kOpeners; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < count; i += kOpeners) work(i);
    });
  }
  for (auto& t : threads) t.join();
}

std::string burstFor(int session) {
  std::string burst = "session " + std::to_string(session) + " ";
  burst.resize(kBurst, static_cast<char>('a' + session % 26));
  return burst;
}

void run() {
  // This process holds two descriptors per session (the application's and the echo target's) and so
  // does each program, which inherits the limit; each also needs a dozen of its own. Where the hard
  // limit cannot be raised to hold 10,000 sessions (it takes CAP_SYS_RESOURCE), it caps the count.
  constexpr rlim_t kSpare = 40;
  const rlim_t limit = raiseDescriptorLimit(2 * kSessions + kSpare);
  const int sessions = static_cast<int>(std::min<rlim_t>(kSessions, (limit - kSpare) / 2));
  std::printf("descriptor limit %llu for this run and the programs it starts%s\n", static_cast<unsigned long long>(limit),
              sessions < kSessions ? " (the hard limit, not raisable here: fewer than 10,000 sessions)" : "");

  Chain chain;
  testsupport::EchoLoop echo;
  inParallel(32, [&](int) {  // thread pools and allocator arenas exist before the first figure
    if (auto s = open("127.0.0.1", echo.Port(), chain.ProxyPort())) s->SendAll("warm"), s->RecvExactly(4);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ChainFigures before = chainFigures(chain);

  std::vector<std::unique_ptr<testsupport::Socket>> apps(static_cast<size_t>(sessions));
  auto started = Clock::now();
  inParallel(sessions, [&](int i) { apps[static_cast<size_t>(i)] = open("127.0.0.1", echo.Port(), chain.ProxyPort()); });
  const double openSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  const int opened = static_cast<int>(std::count_if(apps.begin(), apps.end(), [](const auto& s) { return s != nullptr; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ChainFigures waiting = chainFigures(chain);

  // Every session at once: a burst into each, then every echo read back and checked.
  started = Clock::now();
  inParallel(sessions, [&](int i) {
    if (auto& s = apps[static_cast<size_t>(i)]) s->SendAll(burstFor(i));
  });
  std::atomic<int> relayed{0};
  inParallel(sessions, [&](int i) {
    if (auto& s = apps[static_cast<size_t>(i)]) relayed += s->RecvExactly(kBurst) == burstFor(i) ? 1 : 0;
  });
  const double relaySeconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ChainFigures relayedSample = chainFigures(chain);

  apps.clear();
  for (int waited = 0; waited < 100 && (echo.Open() > 0 || chainFigures(chain).clientFds > before.clientFds); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const ChainFigures after = chainFigures(chain);

  const auto perSession = [&](long now, long base) { return double(now - base) / double(opened ? opened : 1); };
  std::printf("%d of %d sessions open at once through the chain (opened in %.1f s); %d relayed a %zu KiB burst "
              "each, all at the same time (%.1f s)%s\n",
              opened, sessions, openSeconds, relayed.load(), kBurst >> 10, relaySeconds,
              relayed == sessions ? "" : "   SESSIONS LOST");
  print("before", before);
  print("sessions open, waiting", waiting);
  print("after every session relayed", relayedSample);
  print("sessions closed", after);
  for (auto [name, base, idle, busy] :
       {std::tuple{"strell        ", before.clientKiB, waiting.clientKiB, relayedSample.clientKiB},
        std::tuple{"strell-gateway", before.gatewayKiB, waiting.gatewayKiB, relayedSample.gatewayKiB}}) {
    const double idleKiB = perSession(idle, base), busyKiB = perSession(busy, base);
    std::printf("  %s resident memory per session: %5.1f KiB waiting, %5.1f KiB after relaying, %4.2fx the waiting "
                "figure\n",
                name, idleKiB, busyKiB, busyKiB / idleKiB);
  }
  std::printf("  descriptors per session: strell %.2f, strell-gateway %.2f; left after closing: %d and %d over the start\n",
              perSession(waiting.clientFds, before.clientFds), perSession(waiting.gatewayFds, before.gatewayFds),
              after.clientFds - before.clientFds, after.gatewayFds - before.gatewayFds);
}

}  // namespace

int main() {
  try {
    run();
  } catch (const std::exception& e) {  // unwinds, so that every child is stopped
    std::fprintf(stderr, "bench_load: %s\n", e.what());
    return 1;
  }
  return 0;
}

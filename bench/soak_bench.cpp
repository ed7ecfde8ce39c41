// Soak: sessions opened and closed through strell and strell-gateway for a long time (10 minutes
// unless a number of seconds is given): many short request/reply sessions, long downloads, clients
// that half-close and clients that reset. Every minute it prints the sessions done and both
// programs' descriptors and resident memory; at the end, both against the first minute's figures.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/chain.h"
#include "tests/support/echo_loop.h"
#include "tests/support/net.h"

using namespace bench;
using testsupport::Chain;
using testsupport::Socket;

namespace {

constexpr size_t kDownload = 64u << 20;
constexpr int kShortWorkers = 4;

struct Counts {
  std::atomic<long> shortDone{0}, downloads{0}, halfClosed{0}, resets{0}, failed{0};
};

// One request and its echo, then an orderly close.
bool shortSession(int echoPort, int proxyPort) {
  auto s = open("127.0.0.1", echoPort, proxyPort);
  return s && s->SendAll("ping request") && s->RecvExactly(12) == "ping request";
}

// The client ends its side first and must still get the whole answer and then the end of the stream.
bool halfClosedSession(int echoPort, int proxyPort) {
  auto s = open("127.0.0.1", echoPort, proxyPort);
  if (!s) return false;
  const std::string request(4096, 'h');
  if (!s->SendAll(request)) return false;
  s->ShutdownWrite();
  return s->RecvAll() == request;
}

// The client resets in the middle of its answer.
bool resetSession(int echoPort, int proxyPort) {
  auto s = open("127.0.0.1", echoPort, proxyPort);
  if (!s || !s->SendAll(std::string(64 << 10, 'r')) || s->RecvExactly(1024).size() != 1024) return false;
  s->Reset();
  return true;
}

bool download(int port, int proxyPort) {
  auto s = open("127.0.0.1", port, proxyPort);
  return s && drain(*s) == kDownload;
}

void run(int seconds) {
  Chain chain;
  testsupport::EchoLoop echo;
  testsupport::TargetServer downloads([](int fd) { sendBytes(fd, kDownload); });
  for (int i = 0; i < 16; ++i) shortSession(echo.Port(), chain.ProxyPort());  // threads and pools exist first
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const ChainFigures start = chainFigures(chain);
  Counts counts;
  std::atomic<bool> stop{false};
  const auto loop = [&](std::atomic<long>& done, auto session) {
    return std::thread([&, session] {
      while (!stop) (session() ? done : counts.failed)++;
    });
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < kShortWorkers; ++i) {
    workers.push_back(loop(counts.shortDone, [&] { return shortSession(echo.Port(), chain.ProxyPort()); }));
  }
  workers.push_back(loop(counts.halfClosed, [&] { return halfClosedSession(echo.Port(), chain.ProxyPort()); }));
  workers.push_back(loop(counts.resets, [&] { return resetSession(echo.Port(), chain.ProxyPort()); }));
  workers.push_back(loop(counts.downloads, [&] { return download(downloads.Port(), chain.ProxyPort()); }));

  const int interval = std::min(60, std::max(1, seconds / 5));
  std::printf("soak for %d s, figures every %d s (short sessions on %d threads, one thread each of half-closing,\n"
              "resetting and %zu MiB downloading clients):\n",
              seconds, interval, kShortWorkers, kDownload >> 20);
  std::printf("  %6s %9s %6s %6s %6s %6s   %-22s %-22s\n", "time", "short", "half", "reset", "downl", "failed",
              "strell KiB / fds", "strell-gateway KiB / fds");
  std::printf("  %5ds %9s %6s %6s %6s %6s   %10ld / %-9d %10ld / %-9d\n", 0, "", "", "", "", "", start.clientKiB,
              start.clientFds, start.gatewayKiB, start.gatewayFds);
  std::vector<ChainFigures> samples;
  for (int elapsed = interval; elapsed <= seconds; elapsed += interval) {
    std::this_thread::sleep_for(std::chrono::seconds(interval));
    samples.push_back(chainFigures(chain));
    const ChainFigures& f = samples.back();
    std::printf("  %5ds %9ld %6ld %6ld %6ld %6ld   %10ld / %-9d %10ld / %-9d\n", elapsed, counts.shortDone.load(),
                counts.halfClosed.load(), counts.resets.load(), counts.downloads.load(), counts.failed.load(),
                f.clientKiB, f.clientFds, f.gatewayKiB, f.gatewayFds);
    std::fflush(stdout);
  }
  stop = true;
  for (auto& w : workers) w.join();
  ChainFigures end = chainFigures(chain);
  for (int waited = 0; waited < 50 && (end.clientFds > start.clientFds || end.gatewayFds > start.gatewayFds); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    end = chainFigures(chain);
  }
  if (samples.empty()) return;
  const ChainFigures& first = samples.front();
  const long sessions = counts.shortDone + counts.halfClosed + counts.resets + counts.downloads;
  std::printf("%ld sessions, %ld failed; after the last one: strell %ld KiB %d fds, strell-gateway %ld KiB %d fds\n",
              sessions, counts.failed.load(), end.clientKiB, end.clientFds, end.gatewayKiB, end.gatewayFds);
  std::printf("  resident memory at the end against the first figure: strell %.3f, strell-gateway %.3f\n",
              double(end.clientKiB) / double(first.clientKiB), double(end.gatewayKiB) / double(first.gatewayKiB));
  std::printf("  descriptors after the last session against the start: strell %d of %d, strell-gateway %d of %d\n",
              end.clientFds, start.clientFds, end.gatewayFds, start.gatewayFds);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_soak [SECONDS]   (default 600)\n");
    return 1;
  }
  try {
    run(seconds);
  } catch (const std::exception& e) {  // unwinds, so that every child is stopped
    std::fprintf(stderr, "bench_soak: %s\n", e.what());
    return 1;
  }
  return 0;
}

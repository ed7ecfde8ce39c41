// Time from startServerDetecting to its return with 2 and with 50 receivers announced, against the
// quiet-period floor (a discovery that finds nothing) measured in the same run, on a private avahi-daemon.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "casting/discovery/receiver_discovery.h"
#include "casting/testing/avahi_network.h"

namespace {

using casting_testing::AnnouncedService;
using casting_testing::AvahiNetwork;

constexpr int kRuns = 5;

struct Timing {
  double medianSeconds;
  size_t records;  // of the last run
};

Timing Measure(AvahiNetwork& network) {
  std::vector<double> seconds;
  size_t records = 0;
  for (int run = 0; run < kRuns; ++run) {
    records = 0;
    ovra::ReceiverDiscovery discovery([&](const ovra::ReceiverRecord&) { ++records; });
    network.RunInNamespace([&] {
      const auto start = std::chrono::steady_clock::now();
      discovery.startServerDetecting();
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds.empty() ? 0 : seconds[seconds.size() / 2], records};
}

std::vector<AnnouncedService> Receivers(int from, int to) {
  std::vector<AnnouncedService> services;
  for (int i = from; i < to; ++i) {
    char id[32];  // 12 characters for the numbers used
    std::snprintf(id, sizeof id, "BENCH%07d", i);
    services.push_back({std::string("Screen-") + id, "rx" + std::to_string(i) + ".local",
                        "10.78.0." + std::to_string(i + 1), {std::string("device_id=") + id, "ft=1"}});
  }
  return services;
}

void Print(const char* what, const Timing& timing, const Timing& floor) {
  std::printf("%-14s %7.3f s  (%zu records)  floor + %6.1f ms\n", what, timing.medianSeconds, timing.records,
              (timing.medianSeconds - floor.medianSeconds) * 1000);
}

}  // namespace

int main() {
  AvahiNetwork network;
  if (!network.error().empty()) {
    std::fprintf(stderr, "%s\n", network.error().c_str());
    return 1;
  }
  const Timing floor = Measure(network);
  if (!network.Announce(Receivers(0, 2))) {
    std::fprintf(stderr, "%s\n", network.error().c_str());
    return 1;
  }
  const Timing two = Measure(network);
  if (!network.Announce(Receivers(2, 50), std::chrono::seconds(120))) {
    std::fprintf(stderr, "%s\n", network.error().c_str());
    return 1;
  }
  const Timing fifty = Measure(network);
  std::printf("median of %d discoveries each\n", kRuns);
  Print("no receivers", floor, floor);
  Print("2 receivers", two, floor);
  Print("50 receivers", fifty, floor);
  std::printf("goal for 2 receivers: within 1.100 s: %s\n", two.medianSeconds <= 1.1 ? "met" : "missed");
  return two.records == 2 && fifty.records == 50 ? 0 : 1;
}

// Table substitution: every path this CPU runs, in GB/s, and as a ratio against the portable loop
// on the same buffer sizes (CPU time, same run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pkg/cipher/simple/substitute.h"

namespace {

// A handshake-sized write, one relay buffer, and a large block.
const std::vector<int64_t> kSizes = {64, 1500, 16384, 1 << 20};

std::string runName(const simple::SubstitutePath& path, int64_t size) {
  return std::string("BM_Substitute/") + path.name + "/" + std::to_string(size);
}

void substitute(benchmark::State& state, simple::SubstituteFn fn) {
  simple::SubstituteTable table;
  std::iota(table.rbegin(), table.rend(), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
  std::iota(bytes.begin(), bytes.end(), 0);
  for (auto _ : state) {
    fn(bytes, table);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void printRatios(const bench::RunTimes& times) {
  std::printf("\ntable substitution, GB/s and ratio to the portable loop (CPU time, same run):\n");
  const simple::SubstitutePath& portable = simple::SubstitutePaths().back();
  for (const simple::SubstitutePath& path : simple::SubstitutePaths()) {
    if (!path.supported) {
      std::printf("  %-10s not run: this CPU lacks it\n", path.name);
      continue;
    }
    if (!times.count(runName(path, kSizes[0]))) continue;  // left out by --benchmark_filter
    std::printf("  %-10s", path.name);
    for (int64_t size : kSizes) {
      auto ns = times.find(runName(path, size)), base = times.find(runName(portable, size));
      if (ns == times.end() || base == times.end()) continue;
      std::printf("  %7lld B: %6.2f GB/s %5.2fx", static_cast<long long>(size), double(size) / ns->second,
                  base->second / ns->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const simple::SubstitutePath& path : simple::SubstitutePaths()) {
    if (!path.supported) continue;
    benchmark::RegisterBenchmark((std::string("BM_Substitute/") + path.name).c_str(), substitute, path.fn)->ArgsProduct({kSizes});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter(printRatios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

#pragma once
// A console reporter that also keeps every run's CPU time per iteration (in ns) by name, and hands them to a
// summary printed after the usual table: ratios between benchmarks of the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

namespace bench {

using RunTimes = std::map<std::string, double>;

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::function<void(const RunTimes&)> summary) : summary_(std::move(summary)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(nanoseconds_);
  }

 private:
  std::function<void(const RunTimes&)> summary_;
  RunTimes nanoseconds_;
};

}  // namespace bench

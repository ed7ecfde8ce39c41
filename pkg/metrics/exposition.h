#pragma once
// Figures in the Prometheus text exposition format (version 0.0.4), as scrapers read them from
// "/metrics".
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace metrics {

inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

enum class Type { Counter, Gauge, Histogram };

using Labels = std::vector<std::pair<std::string, std::string>>;

struct Sample {
  Labels labels;
  double value = 0;
  std::string suffix{};  // after the family's name: a histogram's "_bucket", "_sum" and "_count"
};

// One metric: its name, the help line and type every scraper expects, and its samples.
struct Family {
  std::string name;
  std::string help;
  Type type = Type::Gauge;
  std::vector<Sample> samples;
};

// A family of one sample without labels.
Family Single(std::string name, std::string help, Type type, double value);

// A counter with one sample per reason, labelled reason="<name>", from counts kept by reason.
template <size_t N>
Family ByReason(std::string name, std::string help, const std::array<const char*, N>& reasons,
                const std::array<std::atomic<uint64_t>, N>& counts) {
  Family family{std::move(name), std::move(help), Type::Counter, {}};
  for (size_t i = 0; i < N; ++i)
    family.samples.push_back(
        Sample{{{"reason", reasons[i]}}, static_cast<double>(counts[i].load(std::memory_order_relaxed))});
  return family;
}

// Each family as its HELP and TYPE lines, then one "name{labels} value" line per sample. Help texts
// and label values are escaped as the format asks.
std::string Render(const std::vector<Family>& families);

}  // namespace metrics

#pragma once
// The process's figures by name, for the platforms' process tests.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pkg/metrics/process.h"

namespace metrics {

inline std::map<std::string, double> processFigures() {
  std::map<std::string, double> out;
  for (const Family& f : ProcessFamilies()) {
    EXPECT_EQ(f.type, f.name.ends_with("_total") ? Type::Counter : Type::Gauge) << f.name;
    EXPECT_EQ(f.samples.size(), 1u) << f.name;
    out[f.name] = f.samples.at(0).value;
  }
  return out;
}

}  // namespace metrics

// The loops' descriptors are all opened when the runtime is made, never when a session first
// lands on a loop (by then the descriptors may be used up).
#include <gtest/gtest.h>
#include <asio/steady_timer.hpp>
#include <filesystem>

#include "pkg/util/runtime.h"

namespace util {
namespace {

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Runtime, EveryLoopOpensItsDescriptorsAtStart) {
  Runtime rt{8};
  const size_t afterStart = openDescriptors();
  std::vector<std::unique_ptr<asio::steady_timer>> timers;
  for (int i = 0; i < 8; ++i) timers.push_back(std::make_unique<asio::steady_timer>(rt.NextContext()));
  EXPECT_EQ(openDescriptors(), afterStart) << "a loop opened descriptors on its first timer";
}

}  // namespace
}  // namespace util

#pragma once
// Test aids: the stack's event loop for a whole test program, and waiting on it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace ovra {

// Runs the stack's event loop for a whole test program (no start delay) and captures its log.
// Register with: static auto* const env = ::testing::AddGlobalTestEnvironment(new OvraLoopEnvironment);
class OvraLoopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Runs work on the loop thread and waits for it to finish.
void runOnLoopAndWait(const std::function<void()>& work);

// Polls condition until it holds or timeout passes; returns its last value.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace ovra

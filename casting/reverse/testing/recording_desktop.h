#pragma once

// A desktop of fixed metrics that records every synthetic input instead of sending it.

#include <atomic>
#include <mutex>
#include <vector>

#include "casting/platform/desktop/desktop_input.h"

class RecordingDesktop : public platform::DesktopInput {
 public:
  explicit RecordingDesktop(platform::VirtualDesktop desktop = {0, 0, 1920, 1080}, bool swapped = false)
      : desktop_(desktop), swapped_(swapped) {}

  bool Available() const override { return true; }
  platform::VirtualDesktop Desktop() override { return desktop_; }
  bool ButtonsSwapped() override { return swapped_; }
  bool Send(const platform::MouseInput& input) override {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.push_back(input);
    blockedWhileSent_.push_back(blocked_.load());
    return true;
  }
  void BlockInput(bool block) override { blocked_ = block; }
  void KeepSystemAwake() override {}
  void RaisePriority() override {}

  std::vector<platform::MouseInput> sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }
  bool blocked() const { return blocked_.load(); }
  std::vector<bool> blockedWhileSent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return blockedWhileSent_;
  }

 private:
  platform::VirtualDesktop desktop_;
  bool swapped_;
  mutable std::mutex lock_;
  std::vector<platform::MouseInput> sent_;
  std::vector<bool> blockedWhileSent_;
  std::atomic<bool> blocked_{false};
};

#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>

#include "pkg/util/error.h"

namespace strell {

// The launcher's error queue: tasks report their final error; the launcher takes the first one.
// Reports after the first are dropped (the process is about to end).
class FirstError {
 public:
  void Report(util::Error err) {
    std::lock_guard lock(mu_);
    if (!first_) first_ = std::move(err);
    cv_.notify_all();
  }
  util::Error Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return first_.has_value(); });
    return *first_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<util::Error> first_;
};

}  // namespace strell

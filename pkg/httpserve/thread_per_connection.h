#pragma once
// The task queue of our HTTP servers (cpp-httplib): every connection on a thread of its own.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace httpserve {

// An idle keep-alive connection or a request waiting on the program must never hold up other
// requests, as a fixed pool would.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(mu_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

}  // namespace httpserve

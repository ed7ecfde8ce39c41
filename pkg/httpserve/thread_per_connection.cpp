/*
 * Runs each task within the cap on a detached thread counted in running_, which shutdown() waits
 * on because detached threads cannot be joined.
 */
#include "pkg/httpserve/thread_per_connection.h"

#include <system_error>
#include <thread>

namespace httpserve {
namespace {
thread_local bool tRefusing = false;
}  // namespace

bool ThreadPerConnection::Refusing() { return tRefusing; }

void ThreadPerConnection::refuse(const std::function<void()>& fn) {
  tRefusing = true;
  fn();
  tRefusing = false;
}

void ThreadPerConnection::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (running_ >= cap_) {
      refuse(fn);
      return;
    }
    ++running_;
  }
  // Notifying under the lock keeps shutdown() from returning while this thread still uses idle_.
  auto done = [this] {
    std::lock_guard lock(mu_);
    if (--running_ == 0) idle_.notify_all();
  };
  try {
    std::thread([fn, done] {
      fn();
      done();
    }).detach();
  } catch (const std::system_error&) {  // out of threads or memory for a stack
    // The slot was counted before the thread existed, so it is given back; the lambda copied fn,
    // which can still run.
    done();
    refuse(fn);
  }
}

void ThreadPerConnection::shutdown() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace httpserve

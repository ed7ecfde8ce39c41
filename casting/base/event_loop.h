#pragma once
// One libevent base dispatched by one thread, and the handles that put work on it. The protocol
// stack and the reverse-input library each run one.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct event;
struct event_base;

namespace ovra {

class EventLoop;

// An event registered on a loop: a timer or a descriptor watch. Freeing the handle takes it off the
// loop (waiting for a callback running on the loop thread to return), so no callback outlives it.
class LoopEvent {
 public:
  ~LoopEvent();
  LoopEvent(const LoopEvent&) = delete;
  LoopEvent& operator=(const LoopEvent&) = delete;

  // Arms the event: a timer fires after `after` (then every `after` when periodic); a watch waits for
  // its descriptor, with no time limit when `after` is zero. False when libevent refuses.
  bool arm(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void disarm();
  bool armed() const;

 private:
  friend class EventLoop;
  LoopEvent(bool isTimer, std::function<void()> callback) : is_timer_(isTimer), callback_(std::move(callback)) {}
  static void Fire(int fd, short what, void* self);

  const bool is_timer_;
  std::function<void()> callback_;
  event* event_ = nullptr;
};

class EventLoop {
 public:
  // Where libevent's own diagnostics go (process-wide in libevent: the last loop made sets them).
  struct Diagnostics {
    void (*log)(int severity, const char* msg);
    void (*fatal)(int err);
  };
  EventLoop(Diagnostics diagnostics, std::chrono::seconds keepalivePeriod);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Takes a fresh base with its keep-alive timer and accepts work. False when it was open already.
  bool open();
  // Starts the loop thread, which waits startDelay before it dispatches. True at once when it runs;
  // false when the thread cannot be created, with the system's reason in *error when given.
  bool start(std::chrono::milliseconds startDelay = std::chrono::milliseconds(0), std::string* error = nullptr);
  // Stops accepting work from other threads, lets the loop run what was posted before, waits for its
  // thread and drops the keep-alive timer. The base is no longer offered but stays until the next
  // open, so objects may free their events after the loop stopped. Refused (false) on the loop thread.
  bool close();

  // Runs work on the loop thread: 0 when it will run; -1 when the loop is closed (unless called on
  // the loop thread in its last turn), and the work is dropped unrun.
  int post(std::function<void()> work);
  // Runs work now when called on the loop thread, else posts it.
  void runInLoop(std::function<void()> work);
  // Frees object on the loop thread after the callbacks under way, or now when the loop is closed.
  template <class T>
  void deleteLater(std::unique_ptr<T> object) {
    T* raw = object.release();
    if (raw != nullptr && post([raw] { delete raw; }) != 0) delete raw;
  }

  // A timer calling callback on the loop thread; periodic timers re-arm themselves. Null when closed.
  std::unique_ptr<LoopEvent> timer(std::function<void()> callback, bool periodic = false);
  // A persistent watch calling callback on the loop thread whenever fd is readable. Null when closed.
  std::unique_ptr<LoopEvent> watchReadable(int fd, std::function<void()> callback);

  bool isOpen() const { return open_.load(); }
  bool isLoopThread() const;
  // A loop thread exists (it may still be in its start delay): posted work will run.
  bool hasLoopThread() const { return loop_thread_id_.load() != std::thread::id(); }
  // The thread is inside dispatch.
  bool running() const { return running_.load(); }
  // The base every event of the loop is made on, while open; null otherwise.
  event_base* base() const { return open_.load() ? base_.load() : nullptr; }

  // Called on the loop thread when dispatch begins and ends (with libevent's result).
  std::function<void()> onDispatchStart;
  std::function<void(int)> onDispatchEnd;

 private:
  std::unique_ptr<LoopEvent> newEvent(int fd, short what, std::function<void()> callback);
  void Run(std::chrono::milliseconds startDelay);

  const std::chrono::seconds keepalive_period_;
  std::mutex lifecycle_;  // open, start and close come from host threads
  // Held to post and to replace the base, so a post never reaches a stale base and nothing is
  // posted behind the loop's exit.
  std::mutex post_lock_;
  std::atomic<bool> open_{false};
  std::atomic<event_base*> base_{nullptr};
  std::unique_ptr<LoopEvent> keepalive_;
  std::thread loop_thread_;
  std::atomic<std::thread::id> loop_thread_id_{};
  std::atomic<bool> running_{false};
};

// An object whose posted work must not run once it is gone: work posted through its guard runs only
// while the object lives; a child may hold the guard's token to ask the same of its owner.
class LifetimeGuard {
 public:
  explicit LifetimeGuard(EventLoop& loop) : loop_(loop) {}
  ~LifetimeGuard() { end(); }
  LifetimeGuard(const LifetimeGuard&) = delete;
  LifetimeGuard& operator=(const LifetimeGuard&) = delete;

  // From here on, work posted through this guard is dropped when its turn comes.
  void end() { token_.reset(); }
  std::weak_ptr<void> token() const { return token_; }
  bool alive() const { return token_ != nullptr; }

  int post(std::function<void()> work) { return loop_.post(Guarded(std::move(work))); }
  void runInLoop(std::function<void()> work) { loop_.runInLoop(Guarded(std::move(work))); }

 private:
  std::function<void()> Guarded(std::function<void()> work) const {
    return [token = std::weak_ptr<void>(token_), work = std::move(work)] {
      if (!token.expired()) work();
    };
  }
  EventLoop& loop_;
  std::shared_ptr<void> token_ = std::make_shared<char>(0);
};

}  // namespace ovra

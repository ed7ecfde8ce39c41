#pragma once
// The protocol stack's one event loop thread and the work posted to it.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

struct event;
struct event_base;

namespace ovra {

// Work handed to the loop thread; deleted there after run().
class AyncEvent {
 public:
  virtual ~AyncEvent() = default;
  virtual void run() = 0;
};

// The protocol stack's one event loop: a libevent base dispatched by one thread. Every socket
// callback, timer and posted piece of work of the stack runs on that thread.
class OvEventCtx {
 public:
  static OvEventCtx& instance();

  OvEventCtx(const OvEventCtx&) = delete;
  OvEventCtx& operator=(const OvEventCtx&) = delete;

  bool init();
  // Starts the loop thread, which waits startDelay before it dispatches. False when the thread
  // cannot be created.
  bool startLoop(std::chrono::milliseconds startDelay = std::chrono::milliseconds(1000));
  void fini();

  // Runs event->run() on the loop thread and deletes the event: 0 when it will run. -1 when the
  // loop cannot be reached (before init, or once fini has begun, unless called on the loop thread
  // in its last turn): the event is deleted unrun, so a caller never waits for work that is lost.
  int runAsyncEvent(AyncEvent* event);
  int post(std::function<void()> work);
  // Runs work now when called on the loop thread, else posts it.
  void runInLoop(std::function<void()> work);

  bool isLoopThread() const;
  // A loop thread exists (it may still be in its start delay): posted work will run.
  bool hasLoopThread() const { return loop_thread_id_.load() != std::thread::id(); }
  bool running() const { return running_.load(); }
  bool initialised() const { return initialised_.load(); }
  event_base* base() const { return base_.load(); }

 private:
  OvEventCtx();
  void RunEventLoop(std::chrono::milliseconds startDelay);

  std::mutex lifecycle_;  // init, startLoop and fini come from host threads
  // Held to post and to replace or free the base, so a post never reaches a freed base and
  // nothing is posted behind the loop's exit.
  std::mutex post_lock_;
  bool accepting_ = false;  // between init and fini; guarded by post_lock_
  std::atomic<event_base*> base_{nullptr};
  event* keepalive_ = nullptr;
  std::thread loop_thread_;
  std::atomic<std::thread::id> loop_thread_id_{};
  std::atomic<bool> running_{false};
  std::atomic<bool> initialised_{false};
};

}  // namespace ovra

#pragma once
// The protocol stack's one event loop thread and the work posted to it.

#include <chrono>
#include <functional>
#include <mutex>

#include "casting/base/event_loop.h"

namespace ovra {

// Work handed to the loop thread; deleted there after run().
class AyncEvent {
 public:
  virtual ~AyncEvent() = default;
  virtual void run() = 0;
};

// The protocol stack's one event loop, created on first use and never destroyed. Every socket
// callback, timer and posted piece of work of the stack runs on its thread.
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
  int post(std::function<void()> work) { return loop_.post(std::move(work)); }
  void runInLoop(std::function<void()> work) { loop_.runInLoop(std::move(work)); }

  EventLoop& loop() { return loop_; }
  bool isLoopThread() const { return loop_.isLoopThread(); }
  bool hasLoopThread() const { return loop_.hasLoopThread(); }
  bool running() const { return loop_.running(); }
  bool initialised() const { return loop_.isOpen(); }
  event_base* base() const { return loop_.base(); }

 private:
  OvEventCtx();

  std::mutex lifecycle_;  // init and fini come from host threads
  EventLoop loop_;
};

}  // namespace ovra

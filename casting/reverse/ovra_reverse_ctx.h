#pragma once

// The reverse library's process-wide context: one libevent loop on a thread of its own, the device
// identifier and host callback, and the open channel that posted events work on.

#include <cstdint>
#include <mutex>
#include <string>

#include "casting/base/event_loop.h"

class OvraReverseCallback;
class OvraReverseChannel;

// Work posted to the loop thread; deleted there after run(). It captures the context's open channel
// when made, and finds it only while that same channel is still the open one: a channel closed
// (and freed) in between is never reached.
class ReverseAsyncEvent {
 public:
  ReverseAsyncEvent();
  virtual ~ReverseAsyncEvent() = default;
  virtual void run() = 0;

 protected:
  // The captured channel, or null when none was open or it has been closed since.
  OvraReverseChannel* channel() const;

 private:
  OvraReverseChannel* channel_;
  uint64_t serial_;
};

class OvraReverseCtx {
 public:
  // Created on first use, never destroyed.
  static OvraReverseCtx& instance();

  OvraReverseCtx(const OvraReverseCtx&) = delete;
  OvraReverseCtx& operator=(const OvraReverseCtx&) = delete;

  // Starts the keep-alive timer and the loop thread; true at once when the loop already runs.
  // False when the thread cannot be started.
  bool startLoop();
  // Asks the loop to leave after what was posted before, waits for its thread and drops the
  // keep-alive timer.
  void UnInit();
  // Runs event->run() on the loop thread, then deletes it. Posted while the loop is stopped it is
  // dropped: it captured no open channel, so it would have nothing to do.
  void post(ReverseAsyncEvent* event);

  ovra::EventLoop& loop() { return loop_; }

  void setDeviceId(const std::string& deviceId);
  std::string deviceId() const;
  void setCallback(OvraReverseCallback* callback);
  OvraReverseCallback* callback() const;
  // The open channel (not owned) with the serial that tells it from a later one at the same address.
  void setChannel(OvraReverseChannel* channel, uint64_t serial);
  bool isOpenChannel(const OvraReverseChannel* channel, uint64_t serial) const;
  OvraReverseChannel* channel(uint64_t* serial) const;

 private:
  OvraReverseCtx();

  std::mutex lifecycle_;  // startLoop and UnInit
  ovra::EventLoop loop_;

  mutable std::mutex lock_;  // the fields below are set by the host and read on the loop thread
  std::string deviceId_;
  OvraReverseCallback* callback_ = nullptr;
  OvraReverseChannel* channel_ = nullptr;
  uint64_t channelSerial_ = 0;
};

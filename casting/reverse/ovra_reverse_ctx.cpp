/*
 * Events reach the open channel through this context: an event captures the channel pointer and
 * serial when it is made, post() hands it to the loop thread, and channel() checks the pair again
 * before giving the pointer out. lifecycle_ covers starting and stopping the loop, lock_ the
 * fields shared by host and loop thread. They are separate mutexes because UnInit() holds the
 * first while it waits for the loop thread, where an event may still need the second.
 */
#include "casting/reverse/ovra_reverse_ctx.h"

#include "casting/reverse/reverse_trace.h"

namespace {

void LogFromLibevent(int severity, const char* msg) { REVERSE_TRACE(kTraceDebug, "msg:%s ", msg); }
void FatalFromLibevent(int err) { REVERSE_TRACE(kTraceError, "err:%d ", err); }

}  // namespace

ReverseAsyncEvent::ReverseAsyncEvent() { channel_ = OvraReverseCtx::instance().channel(&serial_); }

OvraReverseChannel* ReverseAsyncEvent::channel() const {
  if (channel_ == nullptr || !OvraReverseCtx::instance().isOpenChannel(channel_, serial_)) return nullptr;
  return channel_;
}

OvraReverseCtx& OvraReverseCtx::instance() {
  static OvraReverseCtx* const context = new OvraReverseCtx();
  return *context;
}

OvraReverseCtx::OvraReverseCtx() : loop_({LogFromLibevent, FatalFromLibevent}, std::chrono::seconds(10)) {}

bool OvraReverseCtx::startLoop() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  if (loop_.hasLoopThread()) return true;
  loop_.open();
  if (loop_.start()) return true;
  // start() failed after open(), so the loop is closed again and a later startLoop() can begin
  // afresh.
  loop_.close();
  return false;
}

// Not for the loop thread itself, which would then be waiting for its own end.
void OvraReverseCtx::UnInit() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  REVERSE_TRACE(kTraceInfo, "Start uninit OvraReverseCtx");
  const bool hadThread = loop_.hasLoopThread();
  if (hadThread) REVERSE_TRACE(kTraceInfo, "wait for evtThread finished");
  loop_.close();
  if (hadThread) REVERSE_TRACE(kTraceInfo, "evtThread finished");
  REVERSE_TRACE(kTraceInfo, "Finish uninit OvraReverseCtx");
}

void OvraReverseCtx::post(ReverseAsyncEvent* event) {
  // Shared rather than unique ownership keeps the closure copyable; the event is freed with the
  // last copy, whether or not it ran.
  std::shared_ptr<ReverseAsyncEvent> owned(event);
  if (loop_.post([owned] { owned->run(); }) != 0) REVERSE_TRACE(kTraceInfo, "post to the reverse loop failed");
}

void OvraReverseCtx::setDeviceId(const std::string& deviceId) {
  std::lock_guard<std::mutex> guard(lock_);
  deviceId_ = deviceId;
}

std::string OvraReverseCtx::deviceId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return deviceId_;
}

void OvraReverseCtx::setCallback(OvraReverseCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = callback;
}

OvraReverseCallback* OvraReverseCtx::callback() const {
  std::lock_guard<std::mutex> guard(lock_);
  return callback_;
}

void OvraReverseCtx::setChannel(OvraReverseChannel* channel, uint64_t serial) {
  std::lock_guard<std::mutex> guard(lock_);
  channel_ = channel;
  channelSerial_ = serial;
}

bool OvraReverseCtx::isOpenChannel(const OvraReverseChannel* channel, uint64_t serial) const {
  std::lock_guard<std::mutex> guard(lock_);
  return channel_ == channel && channelSerial_ == serial;
}

OvraReverseChannel* OvraReverseCtx::channel(uint64_t* serial) const {
  // Pointer and serial are read under one lock, so the pair belongs to one channel.
  std::lock_guard<std::mutex> guard(lock_);
  *serial = channelSerial_;
  return channel_;
}

#include "casting/reverse/ovra_reverse_ctx.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <system_error>

#include "casting/reverse/reverse_trace.h"

namespace {

void LogFromLibevent(int severity, const char* msg) { REVERSE_TRACE(kTraceDebug, "msg:%s ", msg); }
void FatalFromLibevent(int err) { REVERSE_TRACE(kTraceError, "err:%d ", err); }
void KeepAlive(evutil_socket_t, short, void*) {}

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

OvraReverseCtx::OvraReverseCtx() {
  evthread_use_pthreads();
  base_ = event_base_new();
  event_enable_debug_logging(EVENT_DBG_NONE);
  event_set_log_callback(LogFromLibevent);
  event_set_fatal_callback(FatalFromLibevent);
}

bool OvraReverseCtx::startLoop() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  if (evtThread_.joinable()) return true;
  keepalive_ = event_new(base_, -1, EV_PERSIST, KeepAlive, nullptr);
  timeval every{10, 0};
  event_add(keepalive_, &every);
  try {
    evtThread_ = std::thread([this] {
      dispatching_ = true;
      event_base_dispatch(base_);
      dispatching_ = false;
    });
  } catch (const std::system_error&) {
    event_free(keepalive_);
    keepalive_ = nullptr;
    return false;
  }
  return true;
}

void OvraReverseCtx::UnInit() {
  std::lock_guard<std::mutex> guard(lifecycle_);
  REVERSE_TRACE(kTraceInfo, "Start uninit OvraReverseCtx");
  if (evtThread_.joinable()) {
    timeval soon{0, 100};
    event_base_loopexit(base_, &soon);
    REVERSE_TRACE(kTraceInfo, "wait for evtThread finished");
    evtThread_.join();
    REVERSE_TRACE(kTraceInfo, "evtThread finished");
  }
  if (keepalive_ != nullptr) {
    event_free(keepalive_);
    keepalive_ = nullptr;
  }
  REVERSE_TRACE(kTraceInfo, "Finish uninit OvraReverseCtx");
}

void OvraReverseCtx::RunPosted(int, short, void* arg) {
  auto* posted = static_cast<ReverseAsyncEvent*>(arg);
  posted->run();
  delete posted;
}

void OvraReverseCtx::post(ReverseAsyncEvent* event) {
  if (event_base_once(base_, -1, EV_TIMEOUT, RunPosted, event, nullptr) != 0) {
    REVERSE_TRACE(kTraceError, "post to the reverse loop failed");
    delete event;
  }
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
  std::lock_guard<std::mutex> guard(lock_);
  *serial = channelSerial_;
  return channel_;
}

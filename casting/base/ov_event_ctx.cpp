#include "casting/base/ov_event_ctx.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "casting/base/ov_log.h"

namespace ovra {

namespace {

void onLibeventLog(int, const char* msg) { OV_LOG(OV_LOG_DEBUG, "msg:%s ", msg); }

// libevent ends the process once this returns: the last line must not be lost below the debug threshold.
void onLibeventFatal(int err) { OV_LOG(OV_LOG_CRIT, "err:%d ", err); }

}  // namespace

OvEventCtx& OvEventCtx::instance() {
  static OvEventCtx* ctx = new OvEventCtx();  // lives until the process ends
  return *ctx;
}

OvEventCtx::OvEventCtx() : loop_({onLibeventLog, onLibeventFatal}, std::chrono::seconds(5)) {
  loop_.onDispatchStart = [] { OV_LOG(OV_LOG_INFO, "RunEventLoop start"); };
  loop_.onDispatchEnd = [](int ret) { OV_LOG(OV_LOG_INFO, "event_base_dispatch exit ret:%d", ret); };
}

bool OvEventCtx::init() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (loop_.isOpen()) return true;
  srand(static_cast<unsigned>(time(nullptr)));
  loop_.open();
  OV_LOG(OV_LOG_INFO, "OvEventCtx init ");
  return true;
}

bool OvEventCtx::startLoop(std::chrono::milliseconds startDelay) {
  std::string error;
  if (loop_.start(startDelay, &error)) return true;
  OV_LOG(OV_LOG_ERROR, "OvEventCtx startLoop failed:%s", error.c_str());
  return false;
}

void OvEventCtx::fini() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (isLoopThread()) {
    // Joining itself would deadlock; the host must call fini from its own thread.
    OV_LOG(OV_LOG_ERROR, "OvEventCtx fini on the loop thread refused");
    return;
  }
  OV_LOG(OV_LOG_INFO, "OvEventCtx fini now");
  loop_.close();
  OV_LOG(OV_LOG_INFO, "OvEventCtx fini done");
}

int OvEventCtx::runAsyncEvent(AyncEvent* event) {
  std::shared_ptr<AyncEvent> owned(event);  // deleted unrun when the loop cannot be reached
  return loop_.post([owned] {
    OV_LOG(OV_LOG_INFO, "run_aysnc_event 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(owned.get())));
    owned->run();
  });
}

}  // namespace ovra

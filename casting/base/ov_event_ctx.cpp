#include "casting/base/ov_event_ctx.h"

#include <event2/event.h>
#include <event2/thread.h>
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "casting/base/ov_log.h"

namespace ovra {

namespace {

void onLibeventLog(int severity, const char* msg) { OV_LOG(OV_LOG_DEBUG, "msg:%s ", msg); }

// libevent ends the process once this returns: the last line must not be lost below the debug threshold.
void onLibeventFatal(int err) { OV_LOG(OV_LOG_CRIT, "err:%d ", err); }

void onKeepalive(evutil_socket_t, short, void*) {}

void onAsyncEvent(evutil_socket_t, short, void* arg) {
  auto* event = static_cast<AyncEvent*>(arg);
  OV_LOG(OV_LOG_INFO, "run_aysnc_event 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(event)));
  event->run();
  delete event;
}

void onLoopExit(evutil_socket_t, short, void* arg) { event_base_loopexit(static_cast<event_base*>(arg), nullptr); }

class FunctionEvent : public AyncEvent {
 public:
  explicit FunctionEvent(std::function<void()> work) : work_(std::move(work)) {}
  void run() override { work_(); }

 private:
  std::function<void()> work_;
};

}  // namespace

OvEventCtx& OvEventCtx::instance() {
  static OvEventCtx* ctx = new OvEventCtx();  // lives until the process ends
  return *ctx;
}

OvEventCtx::OvEventCtx() {
  evthread_use_pthreads();  // before any base, so events may be added from any thread
  base_ = event_base_new();
  event_enable_debug_logging(EVENT_DBG_NONE);
  event_set_log_callback(onLibeventLog);
  event_set_fatal_callback(onLibeventFatal);
}

bool OvEventCtx::init() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (initialised_) return true;
  srand(static_cast<unsigned>(time(nullptr)));
  initialised_ = true;
  event_base* fresh = event_base_new();
  event_base* old;
  {
    std::lock_guard<std::mutex> posting(post_lock_);
    old = base_.exchange(fresh);
    accepting_ = true;
  }
  if (old != nullptr) event_base_free(old);  // the accessor's base never carried events
  keepalive_ = event_new(fresh, -1, EV_PERSIST, onKeepalive, nullptr);
  timeval period{5, 0};
  event_add(keepalive_, &period);
  OV_LOG(OV_LOG_INFO, "OvEventCtx init ");
  return true;
}

bool OvEventCtx::startLoop(std::chrono::milliseconds startDelay) {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (loop_thread_.joinable()) return true;
  try {
    loop_thread_ = std::thread(&OvEventCtx::RunEventLoop, this, startDelay);
  } catch (const std::system_error& e) {
    OV_LOG(OV_LOG_ERROR, "OvEventCtx startLoop failed:%s", e.what());
    return false;
  }
  loop_thread_id_ = loop_thread_.get_id();
  return true;
}

void OvEventCtx::RunEventLoop(std::chrono::milliseconds startDelay) {
  // A receiver that closes its TCP connection makes the next write on it raise SIGPIPE, whose default
  // ends the host's whole process. Blocked on this thread, which does the writes, it leaves the write
  // failing with EPIPE and the session ending as for any other connection loss.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::this_thread::sleep_for(startDelay);
  running_ = true;
  OV_LOG(OV_LOG_INFO, "RunEventLoop start");
  int ret = event_base_dispatch(base_.load());
  OV_LOG(OV_LOG_INFO, "event_base_dispatch exit ret:%d", ret);
  running_ = false;
}

void OvEventCtx::fini() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (isLoopThread()) {
    // Joining itself would deadlock; the host must call fini from its own thread.
    OV_LOG(OV_LOG_ERROR, "OvEventCtx fini on the loop thread refused");
    return;
  }
  OV_LOG(OV_LOG_INFO, "OvEventCtx fini now");
  event_base* base = base_.load();
  {
    // From here on host threads cannot post: everything posted before runs ahead of the exit.
    std::lock_guard<std::mutex> posting(post_lock_);
    accepting_ = false;
    if (base != nullptr) {
      event_base_loopexit(base, nullptr);
      // A loop exit asked for before dispatch begins is forgotten by libevent; a queued exit is
      // not, and it runs after the work posted before it.
      event_base_once(base, -1, EV_TIMEOUT, onLoopExit, base, nullptr);
    }
  }
  if (loop_thread_.joinable()) loop_thread_.join();
  loop_thread_id_ = std::thread::id();
  initialised_ = false;
  if (keepalive_ != nullptr) {
    // Only now: without it an idle loop would end early, leaving work accepted since unrun.
    event_free(keepalive_);
    keepalive_ = nullptr;
  }
  if (base != nullptr) {
    {
      std::lock_guard<std::mutex> posting(post_lock_);
      base_ = nullptr;
    }
    event_base_free(base);
  }
  OV_LOG(OV_LOG_INFO, "OvEventCtx fini done");
}

int OvEventCtx::runAsyncEvent(AyncEvent* event) {
  {
    std::lock_guard<std::mutex> posting(post_lock_);
    event_base* base = base_.load();
    // The loop thread may still post in its last turn: that work runs before the loop ends.
    bool reachable = base != nullptr && (accepting_ || isLoopThread());
    if (reachable && event_base_once(base, -1, EV_TIMEOUT, onAsyncEvent, event, nullptr) == 0) return 0;
  }
  delete event;  // outside the lock: its destructor may post
  return -1;
}

int OvEventCtx::post(std::function<void()> work) { return runAsyncEvent(new FunctionEvent(std::move(work))); }

void OvEventCtx::runInLoop(std::function<void()> work) {
  if (isLoopThread()) {
    work();
  } else {
    post(std::move(work));
  }
}

bool OvEventCtx::isLoopThread() const { return loop_thread_id_.load() == std::this_thread::get_id(); }

}  // namespace ovra

#include "casting/base/event_loop.h"

#include <event2/event.h>
#include <event2/thread.h>
#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace ovra {

namespace {

void onLoopExit(evutil_socket_t, short, void* base) { event_base_loopexit(static_cast<event_base*>(base), nullptr); }

void onPosted(evutil_socket_t, short, void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
}

timeval toTimeval(std::chrono::milliseconds after) {
  return timeval{static_cast<time_t>(after.count() / 1000), static_cast<suseconds_t>(after.count() % 1000 * 1000)};
}

}  // namespace

LoopEvent::~LoopEvent() {
  if (event_ != nullptr) event_free(event_);  // deletes it from the loop first
}

bool LoopEvent::arm(std::chrono::milliseconds after) {
  if (!is_timer_ && after.count() == 0) return event_add(event_, nullptr) == 0;
  timeval when = toTimeval(after);
  return event_add(event_, &when) == 0;
}

void LoopEvent::disarm() { event_del(event_); }

bool LoopEvent::armed() const { return event_pending(event_, EV_TIMEOUT | EV_READ | EV_WRITE, nullptr) != 0; }

void LoopEvent::Fire(int, short, void* self) { static_cast<LoopEvent*>(self)->callback_(); }

EventLoop::EventLoop(Diagnostics diagnostics, std::chrono::seconds keepalivePeriod)
    : keepalive_period_(keepalivePeriod) {
  evthread_use_pthreads();  // before any base, so events may be added from any thread
  event_enable_debug_logging(EVENT_DBG_NONE);
  event_set_log_callback(diagnostics.log);
  event_set_fatal_callback(diagnostics.fatal);
}

EventLoop::~EventLoop() {
  close();
  if (event_base* base = base_.exchange(nullptr)) event_base_free(base);
}

bool EventLoop::open() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (open_) return false;
  event_base* fresh = event_base_new();
  event_base* old;
  {
    std::lock_guard<std::mutex> posting(post_lock_);
    old = base_.exchange(fresh);
    open_ = true;
  }
  if (old != nullptr) event_base_free(old);
  keepalive_ = timer([] {}, true);
  keepalive_->arm(keepalive_period_);
  return true;
}

bool EventLoop::start(std::chrono::milliseconds startDelay, std::string* error) {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (loop_thread_.joinable()) return true;
  try {
    loop_thread_ = std::thread(&EventLoop::Run, this, startDelay);
  } catch (const std::system_error& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
  loop_thread_id_ = loop_thread_.get_id();
  return true;
}

void EventLoop::Run(std::chrono::milliseconds startDelay) {
  // A peer that closes its TCP connection makes the next write on it raise SIGPIPE, whose default
  // ends the host's whole process. Blocked on this thread, which does the writes, it leaves the write
  // failing with EPIPE and the connection ending as for any other loss.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::this_thread::sleep_for(startDelay);
  running_ = true;
  if (onDispatchStart) onDispatchStart();
  int result = event_base_dispatch(base_.load());
  if (onDispatchEnd) onDispatchEnd(result);
  running_ = false;
}

bool EventLoop::close() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (isLoopThread()) return false;  // joining itself would deadlock
  event_base* base = base_.load();
  {
    // From here on other threads cannot post: everything posted before runs ahead of the exit.
    std::lock_guard<std::mutex> posting(post_lock_);
    open_ = false;
    if (base != nullptr && loop_thread_.joinable()) {
      event_base_loopexit(base, nullptr);
      // A loop exit asked for before dispatch begins is forgotten by libevent; a queued exit is
      // not, and it runs after the work posted before it.
      event_base_once(base, -1, EV_TIMEOUT, onLoopExit, base, nullptr);
    }
  }
  if (loop_thread_.joinable()) loop_thread_.join();
  loop_thread_id_ = std::thread::id();
  // Only now: without it an idle loop would end early, leaving work accepted since unrun.
  keepalive_.reset();
  return true;
}

int EventLoop::post(std::function<void()> work) {
  auto* posted = new std::function<void()>(std::move(work));
  {
    std::lock_guard<std::mutex> posting(post_lock_);
    event_base* base = base_.load();
    // The loop thread may still post in its last turn: that work runs before the loop ends.
    bool reachable = base != nullptr && (open_ || isLoopThread());
    if (reachable && event_base_once(base, -1, EV_TIMEOUT, onPosted, posted, nullptr) == 0) return 0;
  }
  delete posted;  // outside the lock: what it holds may post when freed
  return -1;
}

void EventLoop::runInLoop(std::function<void()> work) {
  if (isLoopThread()) {
    work();
  } else {
    post(std::move(work));
  }
}

std::unique_ptr<LoopEvent> EventLoop::newEvent(int fd, short what, std::function<void()> callback) {
  event_base* base = this->base();
  if (base == nullptr) return nullptr;
  std::unique_ptr<LoopEvent> handle(new LoopEvent(fd < 0, std::move(callback)));
  handle->event_ = event_new(base, fd, what, &LoopEvent::Fire, handle.get());
  if (handle->event_ == nullptr) return nullptr;
  return handle;
}

std::unique_ptr<LoopEvent> EventLoop::timer(std::function<void()> callback, bool periodic) {
  return newEvent(-1, periodic ? EV_PERSIST : 0, std::move(callback));
}

std::unique_ptr<LoopEvent> EventLoop::watchReadable(int fd, std::function<void()> callback) {
  return newEvent(fd, EV_READ | EV_PERSIST, std::move(callback));
}

bool EventLoop::isLoopThread() const { return loop_thread_id_.load() == std::this_thread::get_id(); }

}  // namespace ovra

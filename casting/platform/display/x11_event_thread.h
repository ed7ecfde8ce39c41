// A thread with its own X connection that hands every event, and every wake-up, to its owner's handlers.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class X11EventThread {
 public:
  struct Handlers {
    std::function<void(Display*)> start;             // in the constructor: select input here
    std::function<void(Display*, XEvent&)> event;    // each event
    std::function<void(Display*)> settled;           // after a batch of events or a Wake(), once the queue is empty
  };

  // `display` null means $DISPLAY. Without a display no thread runs; the log says why.
  X11EventThread(const char* display, Handlers handlers);
  ~X11EventThread();  // stops and joins: no handler runs after it returns
  X11EventThread(const X11EventThread&) = delete;
  X11EventThread& operator=(const X11EventThread&) = delete;

  bool Running() const { return thread_.joinable(); }
  void Wake();  // `settled` runs on the thread soon

 private:
  void Run();

  Display* display_ = nullptr;  // used by the thread only
  Handlers handlers_;
  int wakeFds_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace platform

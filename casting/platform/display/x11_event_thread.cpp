// Polls the X connection and a wake pipe; Xlib's queue is drained before `settled` so that one burst of events
// gives one answer.
#include "casting/platform/display/x11_event_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "casting/platform/zelog/zelog_line.h"

namespace platform {

X11EventThread::X11EventThread(const char* display, Handlers handlers) : handlers_(std::move(handlers)) {
  const char* shown = display ? display : std::getenv("DISPLAY");
  display_ = XOpenDisplay(display);
  if (!display_) {
    ZELOG_LINE(3, "cannot open display \"%s\": no display events will be followed", shown ? shown : "");
    return;
  }
  if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ZELOG_LINE(2, "cannot create the display thread's wake pipe");
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  // Input is selected before the constructor returns, so no event the caller causes afterwards is missed.
  if (handlers_.start) handlers_.start(display_);
  XSync(display_, False);
  thread_ = std::thread([this] { Run(); });
}

X11EventThread::~X11EventThread() {
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    thread_.join();
  }
  for (int fd : wakeFds_) {
    if (fd >= 0) close(fd);
  }
  if (display_) XCloseDisplay(display_);
}

void X11EventThread::Wake() {
  if (wakeFds_[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wakeFds_[1], &byte, 1);  // a full pipe already holds a wake-up
}

void X11EventThread::Run() {
  while (!stop_) {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // Events already read into Xlib's queue do not show on the socket.
    if (XPending(display_) == 0 && poll(fds, 2, -1) < 0) continue;
    if (stop_) break;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wakeFds_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      ZELOG_LINE(2, "display connection lost: no further display events");
      break;
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (handlers_.event) handlers_.event(display_, event);
    }
    if (handlers_.settled) handlers_.settled(display_);
    XFlush(display_);
  }
}

}  // namespace platform

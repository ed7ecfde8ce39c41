#include "tools/ovra_receive/receiver_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib-unix.h>

namespace ovra_receive {

namespace {

constexpr int kLineHeight = 18;

GC Gc(void* gc) { return static_cast<GC>(gc); }

}  // namespace

ReceiverWindow::~ReceiverWindow() {
  if (watch_ != 0) g_source_remove(watch_);
  if (poll_ != 0) g_source_remove(poll_);
  if (display_ != nullptr) {
    if (gc_ != nullptr) XFreeGC(display_, Gc(gc_));
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
}

bool ReceiverWindow::Open(int width, int height, const std::string& title, WindowEvents events) {
  events_ = std::move(events);
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    error_ = "no X display (is DISPLAY set?)";
    return false;
  }
  const int screen = DefaultScreen(display_);
  const int screenWidth = DisplayWidth(display_, screen), screenHeight = DisplayHeight(display_, screen);
  fullscreen_ = width == 0;
  windowedWidth_ = fullscreen_ ? screenWidth / 2 : width;
  windowedHeight_ = fullscreen_ ? screenHeight / 2 : height;
  width_ = fullscreen_ ? screenWidth : width;
  height_ = fullscreen_ ? screenHeight : height;
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width_, height_, 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
  XStoreName(display_, window_, title.c_str());
  XSelectInput(
      display_, window_,
      ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  XSetForeground(display_, Gc(gc_), WhitePixel(display_, screen));
  XSetBackground(display_, Gc(gc_), BlackPixel(display_, screen));
  if (fullscreen_) {
    // A window manager honours the state; without one the window already covers the screen.
    Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display_, window_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&full), 1);
  }
  XMapRaised(display_, window_);
  XFlush(display_);
  watch_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &ReceiverWindow::OnEvents, this);
  // Xlib may have queued events while answering a request; they are picked up here.
  poll_ = g_timeout_add(50, &ReceiverWindow::OnPoll, this);
  return true;
}

gboolean ReceiverWindow::OnEvents(gint, GIOCondition, gpointer self) {
  static_cast<ReceiverWindow*>(self)->HandleEvents();
  return G_SOURCE_CONTINUE;
}

gboolean ReceiverWindow::OnPoll(gpointer self) {
  static_cast<ReceiverWindow*>(self)->HandleEvents();
  return G_SOURCE_CONTINUE;
}

void ReceiverWindow::HandleEvents() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) Draw();
        break;
      case ConfigureNotify:
        if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
          width_ = event.xconfigure.width;
          height_ = event.xconfigure.height;
          if (events_.resized) events_.resized(width_, height_);
        }
        break;
      case MotionNotify:
        if (events_.pointer) events_.pointer(event.xmotion.x, event.xmotion.y, 0, false);
        break;
      case ButtonPress:
      case ButtonRelease:
        if (events_.pointer) {
          events_.pointer(event.xbutton.x, event.xbutton.y, static_cast<int>(event.xbutton.button),
                          event.type == ButtonPress);
        }
        break;
      case KeyPress: {
        char text[4] = {};
        if (XLookupString(&event.xkey, text, sizeof text, nullptr, nullptr) == 1 && events_.key) events_.key(text[0]);
        break;
      }
      default: break;
    }
  }
}

void ReceiverWindow::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  fullscreen_ = on;
  const int screen = DefaultScreen(display_);
  Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window_;
  message.xclient.message_type = state;
  message.xclient.format = 32;
  message.xclient.data.l[0] = on ? 1 : 0;
  message.xclient.data.l[1] = static_cast<long>(full);
  XSendEvent(display_, RootWindow(display_, screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &message);
  // Without a window manager the size is the window's own to set.
  if (on) {
    XMoveResizeWindow(display_, window_, 0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen));
  } else {
    XResizeWindow(display_, window_, windowedWidth_, windowedHeight_);
  }
  XFlush(display_);
}

void ReceiverWindow::ShowLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  notice_.clear();
  XClearWindow(display_, window_);
  Draw();
}

void ReceiverWindow::ShowNotice(const std::string& notice) {
  notice_ = notice;
  Draw();
}

void ReceiverWindow::Draw() {
  int y = height_ / 2 - static_cast<int>(lines_.size()) * kLineHeight / 2;
  for (const std::string& line : lines_) {
    XDrawString(display_, window_, Gc(gc_), 40, y, line.c_str(), static_cast<int>(line.size()));
    y += kLineHeight;
  }
  if (!notice_.empty()) {
    XDrawImageString(display_, window_, Gc(gc_), 10, kLineHeight, notice_.c_str(), static_cast<int>(notice_.size()));
  }
  XFlush(display_);
}

}  // namespace ovra_receive

/*
 * Holds its own connection to an X server, on which button events collect in Xlib's queue until
 * ButtonEvents() drains it. Pointer() and ButtonEvents() need ok() to be true, as both use the
 * connection directly.
 */
#include "casting/testing/x_observer.h"

#include <X11/Xlib.h>

namespace casting_testing {

XObserver::XObserver(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) return;
  XSelectInput(display_, DefaultRootWindow(display_), ButtonPressMask | ButtonReleaseMask);
  // Waits until the server has handled the selection, so clicks made after construction are not
  // missed.
  XSync(display_, False);
}

XObserver::~XObserver() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::pair<int, int> XObserver::Pointer() {
  Window root, child;
  int x = -1, y = -1, wx, wy;
  unsigned mask;
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

std::vector<int> XObserver::ButtonEvents() {
  XSync(display_, False);
  std::vector<int> events;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == ButtonPress) events.push_back(static_cast<int>(event.xbutton.button));
    // A click of button 1 gives 1, then -1.
    if (event.type == ButtonRelease) events.push_back(-static_cast<int>(event.xbutton.button));
  }
  return events;
}

}  // namespace casting_testing

// The error handler is process-wide in Xlib: it is ours only while a session is open, and errors of other
// connections in the process still reach the handler that was there before.
#include "casting/platform/vimbra/x_session.h"

namespace vimbra {
namespace {

Display* trappedDisplay = nullptr;
XErrorHandler forwardTo = nullptr;
bool failed = false;

int TrapError(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay) {
    failed = true;
    return 0;
  }
  return forwardTo ? forwardTo(display, event) : 0;
}

}  // namespace

XSession::XSession() : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  trappedDisplay = display_;
  failed = false;
  previous_ = XSetErrorHandler(TrapError);
  forwardTo = previous_;
}

XSession::~XSession() {
  if (!display_) return;
  XSync(display_, False);
  XSetErrorHandler(previous_);
  trappedDisplay = nullptr;
  forwardTo = nullptr;
  XCloseDisplay(display_);
}

bool XSession::Sync() {
  XSync(display_, False);
  const bool ok = !failed;
  failed = false;
  return ok;
}

}  // namespace vimbra

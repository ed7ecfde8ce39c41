// One short-lived connection to the display named by DISPLAY, with its X errors caught instead of ending the
// process (Xlib's default handler exits on any error).
#pragma once

#include <X11/Xlib.h>

namespace vimbra {

// Only one session may exist at a time: the caught error is kept in one place for the process.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* display() const { return display_; }  // null when no display could be opened
  // Waits until the server has handled every request so far; false when any of them failed since the last call.
  bool Sync();

 private:
  Display* display_ = nullptr;
  XErrorHandler previous_ = nullptr;
};

}  // namespace vimbra

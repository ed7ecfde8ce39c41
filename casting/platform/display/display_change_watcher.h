// Follows the display layout and the screen saver on X11, as the host's hidden window follows display and
// session changes on Windows.
#pragma once

#include <functional>
#include <vector>

#include "casting/platform/display/screens.h"
#include "casting/platform/display/x11_event_thread.h"

namespace platform {

class DisplayChangeWatcher {
 public:
  struct Callbacks {
    std::function<void()> displayChange;        // the screen list or a screen's size changed
    std::function<void(bool)> screenLock;       // the screen saver turned on or off (always true, as the host expects)
  };

  // `display` null means $DISPLAY. Without a display the watcher stays idle. Callbacks run on its thread.
  DisplayChangeWatcher(const char* display, Callbacks callbacks);
  bool Running() const { return thread_.Running(); }

 private:
  void Start(Display* display);
  void OnEvent(Display* display, XEvent& event);
  void Settled(Display* display);

  Callbacks callbacks_;
  int randrEventBase_ = -1;
  int saverEventBase_ = -1;
  std::vector<ScreenEntry> screens_;  // as last reported; thread only
  X11EventThread thread_;             // last: it starts after the members it uses
};

}  // namespace platform

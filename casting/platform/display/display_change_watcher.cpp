// Root ConfigureNotify (monitors added or removed raise only this) and RandR notifications trigger a re-read of
// the screen list; the callback fires only when the list really differs, so a burst of events is one change.
#include "casting/platform/display/display_change_watcher.h"

#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {
namespace {

bool SameScreens(const std::vector<ScreenEntry>& a, const std::vector<ScreenEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].isVirtual != b[i].isVirtual) return false;
  }
  return true;
}

}  // namespace

DisplayChangeWatcher::DisplayChangeWatcher(const char* display, Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      thread_(display, {[this](Display* d) { Start(d); }, [this](Display* d, XEvent& e) { OnEvent(d, e); },
                        [this](Display* d) { Settled(d); }}) {}

void DisplayChangeWatcher::Start(Display* display) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, StructureNotifyMask);
  int errorBase;
  if (XRRQueryExtension(display, &randrEventBase_, &errorBase)) {
    XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  if (XScreenSaverQueryExtension(display, &saverEventBase_, &errorBase)) {
    XScreenSaverSelectInput(display, root, ScreenSaverNotifyMask);
  }
  screens_ = ReadScreens(display);
}

void DisplayChangeWatcher::OnEvent(Display*, XEvent& event) {
  // Keeps Xlib's idea of the screen size current (DisplayWidth would stay stale).
  if (event.type == ConfigureNotify || (randrEventBase_ >= 0 && (event.type == randrEventBase_ + RRScreenChangeNotify ||
                                                             event.type == randrEventBase_ + RRNotify))) {
    XRRUpdateConfiguration(&event);
  }
  if (saverEventBase_ >= 0 && event.type == saverEventBase_ + ScreenSaverNotify && callbacks_.screenLock) {
    callbacks_.screenLock(true);
  }
}

void DisplayChangeWatcher::Settled(Display* display) {
  std::vector<ScreenEntry> now = ReadScreens(display);
  if (SameScreens(now, screens_)) return;
  screens_ = std::move(now);
  if (callbacks_.displayChange) callbacks_.displayChange();
}

}  // namespace platform

// The casting host's screen list and virtual-desktop metrics, read from RandR monitors.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "casting/platform/desktop/desktop_input.h"

namespace platform {

// The monitor name that marks the virtual monitor driver's screen.
inline constexpr char kVirtualMonitorName[] = "Marlo virtual Monitor";

struct ScreenEntry {
  int adapterIndex = 0;  // position in the monitor list
  int width = 0, height = 0;
  bool isVirtual = false;
  int x = 0, y = 0;  // top-left on the root window
};

// Active monitors in the server's order; a server without RandR monitors is one screen of the root's size, and
// no display (null) is one screen of size 0 so that the host always has a screen to talk about.
std::vector<ScreenEntry> ReadScreens(Display* display);

// The bounding box of all monitors (the virtual desktop); zero without a display.
VirtualDesktop ReadVirtualDesktop(Display* display);

}  // namespace platform

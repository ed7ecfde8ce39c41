// The desktop layout as RandR monitors report it: one reading shared by input injection and the screen list.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "casting/platform/desktop/desktop_input.h"

namespace platform {

struct RandrMonitor {
  std::string name;  // empty unless asked for (one round trip per monitor)
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

struct RandrLayout {
  std::vector<RandrMonitor> monitors;  // active monitors in the server's order; empty without RandR monitors
  VirtualDesktop desktop;              // their bounding box (the root window without monitors)
  int originX = 0, originY = 0;        // root position of the desktop's (0, 0): the primary monitor's top-left
};

// The bounding box is given relative to the primary monitor's top-left, as Windows reports it.
RandrLayout ReadRandrLayout(Display* display, bool randr, bool withNames = false);

}  // namespace platform

// Reads RandR monitors and their bounding box, falling back to the root window's geometry.
#include "casting/platform/desktop/randr_layout.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <climits>

namespace platform {

RandrLayout ReadRandrLayout(Display* display, bool randr, bool withNames) {
  const Window root = DefaultRootWindow(display);
  int count = 0;
  // True asks for active monitors only. Without RandR the count stays 0 and the root window's size
  // is used.
  XRRMonitorInfo* monitors = randr ? XRRGetMonitors(display, root, True, &count) : nullptr;
  RandrLayout layout;
  if (count > 0) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      RandrMonitor entry{"", m.x, m.y, m.width, m.height, m.primary != 0};
      if (withNames) {
        if (char* name = XGetAtomName(display, m.name)) {
          entry.name = name;
          XFree(name);
        }
      }
      layout.monitors.push_back(std::move(entry));
      left = std::min(left, m.x);
      top = std::min(top, m.y);
      right = std::max(right, m.x + m.width);
      bottom = std::max(bottom, m.y + m.height);
      if (m.primary) {
        // With no primary monitor the origin stays at the root's (0, 0).
        layout.originX = m.x;
        layout.originY = m.y;
      }
    }
    // Done after the loop because the primary may come last: two 1920-wide monitors at x 0 and
    // 1920, the second primary, give left 0 - 1920 = -1920 and width 3840 - 0 = 3840.
    layout.desktop = {left - layout.originX, top - layout.originY, right - left, bottom - top};
  } else {
    Window ignored;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, root, &ignored, &x, &y, &width, &height, &border, &depth);
    layout.desktop = {0, 0, static_cast<int>(width), static_cast<int>(height)};
  }
  // Tests the pointer, not the count, so an empty but allocated list is freed too.
  if (monitors) XRRFreeMonitors(monitors);
  return layout;
}

}  // namespace platform

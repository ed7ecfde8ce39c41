// Screen entries from the shared RandR layout reading; the virtual flag comes from the monitor's name.
#include "casting/platform/display/screens.h"

#include <X11/extensions/Xrandr.h>

#include "casting/platform/desktop/randr_layout.h"

namespace platform {
namespace {

// Only the yes or no is used. The event and error bases are out-parameters that Xlib fills in, so
// they need somewhere to go.
bool HasRandr(Display* display) {
  int eventBase, errorBase;
  return XRRQueryExtension(display, &eventBase, &errorBase) != 0;
}

}  // namespace

std::vector<ScreenEntry> ReadScreens(Display* display) {
  if (!display) return {ScreenEntry{}};
  const RandrLayout layout = ReadRandrLayout(display, HasRandr(display), true);
  // Without monitors the entry's position stays at the default 0, 0 and it is never virtual.
  if (layout.monitors.empty()) return {ScreenEntry{0, layout.desktop.width, layout.desktop.height, false}};
  std::vector<ScreenEntry> screens;
  for (const RandrMonitor& m : layout.monitors) {
    // The size before the push is the new entry's position: 0 for the first monitor, 1 for the
    // second.
    const int index = static_cast<int>(screens.size());
    // The values are matched to ScreenEntry's fields by position, so this line must follow any
    // reordering there. The virtual name has to match exactly.
    screens.push_back({index, m.width, m.height, m.name == kVirtualMonitorName, m.x, m.y});
  }
  return screens;
}

VirtualDesktop ReadVirtualDesktop(Display* display) {
  return display ? ReadRandrLayout(display, HasRandr(display)).desktop : VirtualDesktop{};
}

}  // namespace platform

// Monitors are read through the layout reading the rest of the desktop layer uses; RandR 1.5 monitors are
// areas of the screen, so the screen must be at least as large as the virtual monitor's right and bottom edges.
#include "casting/platform/vimbra/randr_virtual_monitor.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <climits>

#include "casting/platform/desktop/randr_layout.h"
#include "casting/platform/display/screens.h"

namespace vimbra {
namespace {

// Millimetres at the screen's present density, or at 96 dpi when the screen reports none.
int KeepDensity(int pixels, int referencePixels, int referenceMm) {
  if (referencePixels <= 0 || referenceMm <= 0) return pixels * 254 / 960;
  return static_cast<int>(static_cast<long long>(pixels) * referenceMm / referencePixels);
}

}  // namespace

std::optional<RandrVersion> QueryRandrVersion(Display* display) {
  int eventBase, errorBase;
  RandrVersion version;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &version.major, &version.minor)) {
    return std::nullopt;
  }
  return version;
}

std::optional<MonitorArea> FindVirtualMonitor(Display* display) {
  for (const platform::RandrMonitor& m : platform::ReadRandrLayout(display, true, true).monitors) {
    if (m.name == platform::kVirtualMonitorName) return MonitorArea{m.x, m.y, m.width, m.height};
  }
  return std::nullopt;
}

MonitorArea PlaceRightOfDesktop(Display* display) {
  int right = INT_MIN, top = INT_MAX;
  bool primaryTop = false;
  for (const platform::RandrMonitor& m : platform::ReadRandrLayout(display, true, true).monitors) {
    if (m.name == platform::kVirtualMonitorName) continue;
    right = std::max(right, m.x + m.width);
    if (m.primary) {
      top = m.y;
      primaryTop = true;
    } else if (!primaryTop) {
      top = std::min(top, m.y);
    }
  }
  if (right == INT_MIN) {  // no other monitor: the root window is the desktop
    right = DisplayWidth(display, DefaultScreen(display));
    top = 0;
  }
  return {right, top, kVirtualMonitorWidth, kVirtualMonitorHeight};
}

ScreenSize ReadScreenSize(Display* display) {
  const int screen = DefaultScreen(display);
  return {DisplayWidth(display, screen), DisplayHeight(display, screen), DisplayWidthMM(display, screen),
          DisplayHeightMM(display, screen)};
}

bool ScreenCanReach(Display* display, int width, int height) {
  int minWidth, minHeight, maxWidth, maxHeight;
  if (!XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight)) {
    return false;
  }
  return width <= maxWidth && height <= maxHeight;
}

void ResizeScreen(Display* display, ScreenSize size) {
  if (size.mmWidth <= 0 || size.mmHeight <= 0) {
    const ScreenSize now = ReadScreenSize(display);
    size.mmWidth = KeepDensity(size.width, now.width, now.mmWidth);
    size.mmHeight = KeepDensity(size.height, now.height, now.mmHeight);
  }
  XRRSetScreenSize(display, DefaultRootWindow(display), size.width, size.height, size.mmWidth, size.mmHeight);
}

void SetVirtualMonitor(Display* display, const MonitorArea& area) {
  XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);  // no output: nothing real drives it
  if (!info) return;
  info->name = XInternAtom(display, platform::kVirtualMonitorName, False);
  info->primary = False;
  info->automatic = False;
  info->x = area.x;
  info->y = area.y;
  info->width = area.width;
  info->height = area.height;
  info->mwidth = KeepDensity(area.width, 0, 0);
  info->mheight = KeepDensity(area.height, 0, 0);
  XRRSetMonitor(display, DefaultRootWindow(display), info);
  XRRFreeMonitors(info);
}

void DeleteVirtualMonitor(Display* display) {
  XRRDeleteMonitor(display, DefaultRootWindow(display), XInternAtom(display, platform::kVirtualMonitorName, False));
}

}  // namespace vimbra

// The virtual monitor as a RandR 1.5 monitor: found by its name, placed right of the other monitors, removed,
// and the screen (the root window) sized to hold it.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace vimbra {

inline constexpr int kVirtualMonitorWidth = 1920;
inline constexpr int kVirtualMonitorHeight = 1080;

struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MonitorArea&) const = default;
};

struct ScreenSize {
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
};

struct RandrVersion {
  int major = 0, minor = 0;
  bool HasMonitors() const { return major > 1 || (major == 1 && minor >= 5); }
};

// Nothing when the display has no RandR.
std::optional<RandrVersion> QueryRandrVersion(Display* display);

std::optional<MonitorArea> FindVirtualMonitor(Display* display);
// Where the virtual monitor belongs: right of every other monitor, level with the primary one.
MonitorArea PlaceRightOfDesktop(Display* display);

ScreenSize ReadScreenSize(Display* display);
// Whether the server lets the screen grow to width x height.
bool ScreenCanReach(Display* display, int width, int height);
// Keeps the screen's dots per millimetre when mmWidth/mmHeight are 0.
void ResizeScreen(Display* display, ScreenSize size);

void SetVirtualMonitor(Display* display, const MonitorArea& area);
void DeleteVirtualMonitor(Display* display);

}  // namespace vimbra

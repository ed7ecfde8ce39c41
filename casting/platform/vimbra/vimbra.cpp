// The exported functions. Each call takes the one lock, opens its own short connection to the display and
// closes it again: nothing is held between calls except the screen size to give back, so a display that comes
// and goes between calls is no trouble.
#include "casting/platform/vimbra/vimbra.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "casting/platform/vimbra/randr_virtual_monitor.h"
#include "casting/platform/vimbra/x_session.h"
#include "casting/platform/zelog/zelog.h"

// The casting host's "file:line (function) " prefix, naming the exported function the line is about.
#define VIMBRA_LINE(level, caller, fmt, ...) \
  trace((level), "%s:%d (%s) " fmt, __FILE_NAME__, __LINE__, (caller)__VA_OPT__(, ) __VA_ARGS__)

namespace vimbra {
namespace {

std::mutex xUse;  // one X session at a time; also guards sizeBeforeGrowth
// The screen size before a virtual monitor made it grow, given back when the monitor goes.
std::optional<ScreenSize> sizeBeforeGrowth;

// One exported call's use of X, serialised with every other call.
class XCall {
 public:
  explicit XCall(const char* caller) : caller_(caller) {
    if (!session_.display()) {
      const char* name = getenv("DISPLAY");
      VIMBRA_LINE(2, caller_, "no display \"%s\": nothing to answer with", name ? name : "");
      return;
    }
    randr_ = QueryRandrVersion(session_.display());
    if (!randr_) VIMBRA_LINE(2, caller_, "display %s has no RandR", DisplayString(session_.display()));
  }

  // The display when it answers RandR requests, else null (already logged).
  Display* WithRandr() const { return randr_ ? session_.display() : nullptr; }
  // The display when its RandR has monitors, else null with a log line.
  Display* WithMonitors() const {
    if (!randr_) return nullptr;
    if (!randr_->HasMonitors()) {
      VIMBRA_LINE(2, caller_, "RandR %d.%d has no monitors (1.5 or later needed)", randr_->major, randr_->minor);
      return nullptr;
    }
    return session_.display();
  }
  const std::optional<RandrVersion>& randr() const { return randr_; }
  bool Sync() { return session_.Sync(); }
  const char* caller() const { return caller_; }

 private:
  const char* caller_;
  std::lock_guard<std::mutex> lock_{xUse};  // taken before the session opens
  XSession session_;
  std::optional<RandrVersion> randr_;
};

void GiveBackScreenSize(XCall& call, Display* display) {
  if (!sizeBeforeGrowth) return;
  const ScreenSize size = *sizeBeforeGrowth;
  sizeBeforeGrowth.reset();
  ResizeScreen(display, size);
  // The monitor is gone either way; a screen that cannot shrink (another client's CRTC now reaches further)
  // only keeps pixels nobody shows.
  if (!call.Sync()) VIMBRA_LINE(3, call.caller(), "screen could not shrink back to %dx%d", size.width, size.height);
}

// Sets the virtual monitor to `area`, growing the screen first when the area reaches beyond it.
bool PlaceVirtualMonitor(XCall& call, Display* display, const MonitorArea& area) {
  const ScreenSize before = ReadScreenSize(display);
  const int width = std::max(before.width, area.x + area.width);
  const int height = std::max(before.height, area.y + area.height);
  bool grown = false;
  if (width != before.width || height != before.height) {
    // A server that cannot grow the screen (Xvfb beyond its start size, a driver's largest framebuffer) gets no
    // virtual monitor at all: a monitor outside the screen would have no pixels to show or capture.
    if (!ScreenCanReach(display, width, height)) {
      VIMBRA_LINE(2, call.caller(), "screen cannot grow from %dx%d to %dx%d for the virtual monitor", before.width,
                  before.height, width, height);
      return false;
    }
    ResizeScreen(display, {width, height, 0, 0});
    if (!call.Sync()) {
      VIMBRA_LINE(2, call.caller(), "server refused to grow the screen to %dx%d", width, height);
      return false;
    }
    grown = true;
  }
  SetVirtualMonitor(display, area);
  if (!call.Sync()) {
    VIMBRA_LINE(2, call.caller(), "server refused the virtual monitor %dx%d+%d+%d", area.width, area.height, area.x,
                area.y);
    if (grown) {  // undo only this call's growth: an earlier one is still the monitor's to give back
      ResizeScreen(display, before);
      call.Sync();
    }
    return false;
  }
  if (grown && !sizeBeforeGrowth) sizeBeforeGrowth = before;
  VIMBRA_LINE(4, call.caller(), "virtual monitor at %dx%d+%d+%d, screen %dx%d", area.width, area.height, area.x,
              area.y, width, height);
  return true;
}

// Installing and enabling: there is no driver apart from the X server, so both hold exactly when its RandR has
// monitors.
int MonitorsBuiltIn(const char* caller, const char* outcome) {
  XCall call(caller);
  if (!call.WithMonitors()) return 0;
  VIMBRA_LINE(4, caller, "RandR monitors are part of the X server: %s", outcome);
  return 1;
}

}  // namespace
}  // namespace vimbra

using namespace vimbra;

extern "C" bool OvNewMonitor(void) {
  XCall call(__func__);
  Display* display = call.WithMonitors();
  if (!display) return false;
  if (const std::optional<MonitorArea> existing = FindVirtualMonitor(display)) {
    VIMBRA_LINE(4, __func__, "virtual monitor already at %dx%d+%d+%d: nothing changed", existing->width,
                existing->height, existing->x, existing->y);
    return true;
  }
  return PlaceVirtualMonitor(call, display, PlaceRightOfDesktop(display));
}

extern "C" bool OvDelMonitor(void) {
  XCall call(__func__);
  Display* display = call.WithMonitors();
  if (!display) return false;
  if (!FindVirtualMonitor(display)) {
    VIMBRA_LINE(3, __func__, "no virtual monitor to remove");
    return false;
  }
  DeleteVirtualMonitor(display);
  if (!call.Sync()) {
    VIMBRA_LINE(2, __func__, "server refused to remove the virtual monitor");
    return false;
  }
  GiveBackScreenSize(call, display);
  VIMBRA_LINE(4, __func__, "virtual monitor removed");
  return true;
}

extern "C" bool OvEchoTest(void) {
  XCall call(__func__);
  return call.WithRandr() != nullptr;
}

extern "C" bool OvDetectIsOsSupported(void) {
  XCall call(__func__);
  return call.WithMonitors() != nullptr;
}

extern "C" const char* OvQueryDriverVersion(void) {
  thread_local std::string version;
  XCall call(__func__);
  version.clear();
  if (call.WithRandr()) version = "RandR " + std::to_string(call.randr()->major) + "." + std::to_string(call.randr()->minor);
  return version.c_str();
}

extern "C" int OvForceExtendMonitor(void) {
  XCall call(__func__);
  Display* display = call.WithMonitors();
  if (!display) return -1;
  const std::optional<MonitorArea> current = FindVirtualMonitor(display);
  if (!current) {
    VIMBRA_LINE(3, __func__, "no virtual monitor to extend the desktop onto");
    return -1;
  }
  MonitorArea wanted = PlaceRightOfDesktop(display);
  wanted.width = current->width;
  wanted.height = current->height;
  if (*current == wanted) {
    VIMBRA_LINE(4, __func__, "virtual monitor already extends the desktop");
    return 0;
  }
  // RandR refuses a monitor under a name it already knows: moving is removing and setting again, and a failed
  // move puts the monitor back where it was.
  DeleteVirtualMonitor(display);
  if (!call.Sync()) {
    VIMBRA_LINE(2, __func__, "server refused to move the virtual monitor");
    return -1;
  }
  if (PlaceVirtualMonitor(call, display, wanted)) return 0;
  SetVirtualMonitor(display, *current);
  call.Sync();
  return -1;
}

extern "C" int OvForceRestoreMonitor(void) {
  VIMBRA_LINE(3, __func__, "RandR keeps no display topology to restore; OvDelMonitor removes the virtual monitor");
  return -1;
}

extern "C" int OvInstallDrv(void) { return MonitorsBuiltIn(__func__, "nothing to install"); }

extern "C" int OvUnInstallDrv(void) {
  VIMBRA_LINE(3, __func__, "RandR monitors are part of the X server: they cannot be uninstalled");
  return 0;
}

extern "C" int OvEnableDrv(void) { return MonitorsBuiltIn(__func__, "always enabled"); }

extern "C" int OvDisableDrv(void) {
  VIMBRA_LINE(3, __func__, "RandR monitors are part of the X server: they cannot be disabled");
  return 0;
}

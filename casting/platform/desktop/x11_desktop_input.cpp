// The desktop seam on X11: RandR monitors for the virtual desktop, the pointer mapping for swapped buttons and
// XTest for synthetic input.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <sys/resource.h>
// XInput.h (through XTest.h) defines Absolute, which would replace mouse_flags::Absolute.
#undef Absolute

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "casting/platform/desktop/desktop_input.h"
#include "casting/platform/desktop/randr_layout.h"
#include "casting/platform/desktop/virtual_desktop_mapping.h"
#include "casting/platform/zelog/zelog_line.h"

namespace platform {
namespace {

constexpr int kHighPriorityNice = -10;  // the nearest to a high priority class that stays below real time
constexpr unsigned kWheelUp = 4, kWheelDown = 5;
constexpr int kWheelDelta = 120;
constexpr int kMaxWheelNotches = 100;  // one input never turns into an unbounded burst of clicks

// X button numbers in the order a Windows mouse input applies its button flags.
struct ButtonFlag {
  uint32_t flag;
  unsigned button;
  bool press;
};
constexpr ButtonFlag kButtonFlags[] = {
    {mouse_flags::LeftDown, 1, true},    {mouse_flags::LeftUp, 1, false},   {mouse_flags::RightDown, 3, true},
    {mouse_flags::RightUp, 3, false},    {mouse_flags::MiddleDown, 2, true}, {mouse_flags::MiddleUp, 2, false},
};

class X11DesktopInput final : public DesktopInput {
 public:
  // A server that goes away later ends the process as Xlib's default I/O error handling does: returning from it
  // leaves this libX11's display lock inconsistent (ThreadSanitizer reports an unlock of an unlocked mutex).
  explicit X11DesktopInput(const char* name) : display_(XOpenDisplay(name)) {
    const char* shown = name ? name : std::getenv("DISPLAY");
    if (!display_) {
      ZELOG_LINE(2, "cannot open display \"%s\"", shown ? shown : "");
      return;
    }
    int event_base, error_base, major, minor;
    xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
    randr_ = XRRQueryExtension(display_, &event_base, &error_base);
    if (!xtest_) ZELOG_LINE(2, "display \"%s\" has no XTEST: input cannot be injected", shown ? shown : "");
  }
  ~X11DesktopInput() override {
    if (display_) XCloseDisplay(display_);
  }

  bool Available() const override { return display_ != nullptr; }

  VirtualDesktop Desktop() override { return display_ ? ReadRandrLayout(display_, randr_).desktop : VirtualDesktop{}; }

  // Windows' swapped buttons: the first physical button acts as the third logical one.
  bool ButtonsSwapped() override {
    if (!display_) return false;
    unsigned char map[32];
    const int count = XGetPointerMapping(display_, map, sizeof map);
    return count >= 3 && map[0] == 3;
  }

  // Buttons are physical ones, so the server's pointer mapping applies as Windows applies its swap.
  bool Send(const MouseInput& input) override {
    if (!display_ || !xtest_) {
      ZELOG_LINE(2, "no display for input injection: input refused (flags %u)", input.flags);
      return false;
    }
    bool ok = true;
    if (input.flags & mouse_flags::Move) ok &= MovePointer(input);
    for (const ButtonFlag& b : kButtonFlags) {
      if (input.flags & b.flag) ok &= XTestFakeButtonEvent(display_, b.button, b.press, CurrentTime) != 0;
    }
    if (input.flags & mouse_flags::Wheel) {
      const unsigned button = input.wheel > 0 ? kWheelUp : kWheelDown;
      const int notches = std::min(std::abs(input.wheel) / kWheelDelta, kMaxWheelNotches);
      for (int i = 0; i < notches; ++i) {
        ok &= XTestFakeButtonEvent(display_, button, True, CurrentTime) != 0;
        ok &= XTestFakeButtonEvent(display_, button, False, CurrentTime) != 0;
      }
    }
    XSync(display_, False);
    if (!ok) ZELOG_LINE(2, "XTest refused input (flags %u)", input.flags);
    return ok;
  }

  // X has no unprivileged way to hold back physical input while letting XTest through (a grab would swallow the
  // injected clicks too), and Windows ignores the call without the right to block: a no-op here.
  void BlockInput(bool) override {}

  // The nearest to keeping the system awake: the screen saver's idle timer starts again.
  void KeepSystemAwake() override {
    if (!display_) return;
    XResetScreenSaver(display_);
    XFlush(display_);
  }

  // A lower nice value needs CAP_SYS_NICE; like the Windows call without rights, failure only gets a debug line.
  void RaisePriority() override {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current <= kHighPriorityNice) return;
    if (setpriority(PRIO_PROCESS, 0, kHighPriorityNice) != 0 && !priorityReported_) {
      priorityReported_ = true;
      ZELOG_LINE(5, "priority unchanged: %s", std::strerror(errno));
    }
  }

 private:
  bool MovePointer(const MouseInput& input) {
    if (!(input.flags & mouse_flags::Absolute)) {
      return XTestFakeRelativeMotionEvent(display_, input.dx, input.dy, CurrentTime) != 0;
    }
    const RandrLayout layout = ReadRandrLayout(display_, randr_);
    const VirtualDesktop& desktop = layout.desktop;
    const int x = layout.originX + desktop.left + NormalisedToPixel(input.dx, desktop.width);
    const int y = layout.originY + desktop.top + NormalisedToPixel(input.dy, desktop.height);
    return XTestFakeMotionEvent(display_, -1, x, y, CurrentTime) != 0;
  }

  Display* display_;
  bool xtest_ = false;
  bool randr_ = false;
  bool priorityReported_ = false;
};

}  // namespace

std::unique_ptr<DesktopInput> OpenDesktopInput(const char* display) {
  return std::make_unique<X11DesktopInput>(display);
}

}  // namespace platform

#pragma once

// Replays the receiver's mouse events on the PC as absolute input over the virtual desktop.

#include <cstdint>
#include <optional>

#include "casting/platform/desktop/desktop_input.h"

namespace Control {

// Button bits of a mouse event: the Windows mouse-input flag values.
namespace mouse_buttons {
constexpr int Move = 0x1, LeftDown = 0x2, LeftUp = 0x4, RightDown = 0x8, RightUp = 0x10, MiddleDown = 0x20,
              MiddleUp = 0x40;
}

// One mouse event in the receiver's view of the cast picture.
struct MouseEvent {
  int x = 0, y = 0;
  int buttons = 0;
  int viewWidth = 1920, viewHeight = 1080;
  int screenWidth = 1920, screenHeight = 1080;
  int screen = 1;  // 0 the first screen, -1 the whole virtual desktop
};

// Where a pointer event lands: the normalised absolute position and the arithmetic behind it.
struct PointerPlacement {
  int absX = 0, absY = 0;
  double scaleX = 1.0, scaleY = 1.0;
  int offsetX = 0;
  bool clamped = false;  // the position fell outside 0..65535 and was pulled to the edge
};

// Normalised absolute range of one axis.
constexpr int kAbsoluteMax = 65535;
// A wheel event's notch count is capped here: anything on the LAN can send one, and each notch
// becomes a wheel click on the desktop.
constexpr int kMaxWheelNotches = 100;
constexpr int kWheelStep = 120;

// The pure arithmetic of a pointer event: nothing when the view or the desktop gives no finite
// scale (a size of 0 or less, a desktop of one pixel).
std::optional<PointerPlacement> PlacePointer(const MouseEvent& event, const platform::VirtualDesktop& desktop);

// Input flags of a pointer event's buttons, with the primary and secondary buttons swapped when asked.
uint32_t PointerButtonFlags(int buttons, bool swapped);

class MouseInjector {
 public:
  explicit MouseInjector(platform::DesktopInput& desktop) : desktop_(desktop) {}

  void injectPointerEvent(const MouseEvent& event);
  void injectScollEvent(const MouseEvent& event);

 private:
  // Blocks local input, keeps the system awake and raises the priority; false without a display.
  bool Prepare();
  void Send(const platform::MouseInput& input);

  platform::DesktopInput& desktop_;
  bool blockInput_ = true;
  int lastX_ = 0, lastY_ = 0;
  int lastButtons_ = 0;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  int offsetX_ = 0;
};

}  // namespace Control

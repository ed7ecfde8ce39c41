#include "casting/reverse/mouse_injector.h"

#include <algorithm>
#include <cstdlib>

#include "casting/reverse/reverse_trace.h"

namespace Control {

namespace flags = platform::mouse_flags;

std::optional<PointerPlacement> PlacePointer(const MouseEvent& event, const platform::VirtualDesktop& desktop) {
  if (event.viewWidth <= 0 || event.viewHeight <= 0 || desktop.width <= 1 || desktop.height <= 1) return std::nullopt;
  PointerPlacement placement;
  placement.scaleX = static_cast<double>(event.screenWidth) / event.viewWidth;
  placement.scaleY = static_cast<double>(event.screenHeight) / event.viewHeight;
  if (event.screen == 0) {
    placement.offsetX = desktop.left;
  } else {
    placement.offsetX = desktop.left < 0 ? 0 : event.screenWidth - desktop.width;
  }
  double absX = (event.x * placement.scaleX - placement.offsetX) * 65535.0 / (desktop.width - 1);
  double absY = (event.y * placement.scaleY) * 65535.0 / (desktop.height - 1);
  // Off-desktop positions are pulled to its edge, as the desktop does with any absolute input;
  // this also keeps the cut to an integer defined.
  auto clampAxis = [&placement](double value) {
    if (value < 0.0 || value > kAbsoluteMax) {
      placement.clamped = true;
      return std::clamp(value, 0.0, static_cast<double>(kAbsoluteMax));
    }
    return value;
  };
  placement.absX = static_cast<int>(clampAxis(absX));
  placement.absY = static_cast<int>(clampAxis(absY));
  return placement;
}

uint32_t PointerButtonFlags(int buttons, bool swapped) {
  uint32_t result = 0;
  if (buttons & mouse_buttons::LeftDown) result |= swapped ? flags::RightDown : flags::LeftDown;
  if (buttons & mouse_buttons::LeftUp) result |= swapped ? flags::RightUp : flags::LeftUp;
  if (buttons & mouse_buttons::RightDown) result |= swapped ? flags::LeftDown : flags::RightDown;
  if (buttons & mouse_buttons::RightUp) result |= swapped ? flags::LeftUp : flags::RightUp;
  if (buttons & mouse_buttons::MiddleDown) result |= flags::MiddleDown;
  if (buttons & mouse_buttons::MiddleUp) result |= flags::MiddleUp;
  return result;
}

bool MouseInjector::Prepare() {
  if (!desktop_.Available()) {
    REVERSE_TRACE(kTraceError, "no display reachable, mouse event dropped");
    return false;
  }
  if (blockInput_) desktop_.BlockInput(true);
  desktop_.KeepSystemAwake();
  desktop_.RaisePriority();
  return true;
}

void MouseInjector::Send(const platform::MouseInput& input) {
  if (!desktop_.Send(input)) REVERSE_TRACE(kTraceError, "SendInput failed");
  desktop_.BlockInput(false);
}

void MouseInjector::injectPointerEvent(const MouseEvent& event) {
  if (!Prepare()) return;
  platform::VirtualDesktop desktop = desktop_.Desktop();
  std::optional<PointerPlacement> placement = PlacePointer(event, desktop);
  if (!placement) {
    REVERSE_TRACE(kTraceError, "no scale for view %dx%d on desktop %dx%d, mouse event dropped", event.viewWidth,
                  event.viewHeight, desktop.width, desktop.height);
    desktop_.BlockInput(false);
    return;
  }
  scaleX_ = placement->scaleX;
  scaleY_ = placement->scaleY;
  offsetX_ = placement->offsetX;
  // %g prints a scale as a stream would (six significant digits); nothing is formatted when debug is off.
  REVERSE_TRACE(kTraceDebug,
                "x: %g, vwd: %d, swd: %d ,vx: %d, cw:%d\ny: %g, vHt: %d, sht: %d ,vy: %d, cH:%d\nscreen: %d", scaleX_,
                event.viewWidth, desktop.width, desktop.left, event.screenWidth, scaleY_, event.viewHeight,
                desktop.height, desktop.top, event.screenHeight, event.screen);
  if (placement->clamped) {
    REVERSE_TRACE(kTraceWarn, "position %d,%d is off the desktop, pulled to its edge", event.x, event.y);
  }
  REVERSE_TRACE(kTraceDebug, "x:%d,y:%d", placement->absX, placement->absY);

  platform::MouseInput input;
  input.dx = placement->absX;
  input.dy = placement->absY;
  input.flags = flags::Absolute | flags::VirtualDesk;
  if (placement->absX != lastX_ || placement->absY != lastY_) {
    input.flags |= flags::Move;
    lastX_ = placement->absX;
    lastY_ = placement->absY;
  }
  input.flags |= PointerButtonFlags(event.buttons, desktop_.ButtonsSwapped());
  lastButtons_ = event.buttons;
  Send(input);
}

void MouseInjector::injectScollEvent(const MouseEvent& event) {
  if (!Prepare()) return;
  platform::MouseInput input;
  input.dx = lastX_;
  input.dy = lastY_;
  input.flags = flags::Absolute | flags::VirtualDesk |
                PointerButtonFlags(event.buttons & (mouse_buttons::LeftDown | mouse_buttons::LeftUp |
                                                    mouse_buttons::MiddleDown | mouse_buttons::MiddleUp),
                                   desktop_.ButtonsSwapped());
  int step = 0;
  if (event.buttons & mouse_buttons::RightDown) {
    step = kWheelStep;
  } else if (event.buttons & mouse_buttons::RightUp) {
    step = -kWheelStep;
  }
  if (step != 0) input.flags |= flags::Wheel;
  REVERSE_TRACE(kTraceDebug, "flags: %d", static_cast<int>(input.flags));
  // In 64 bits: |INT_MIN| has no int.
  long long notches = std::llabs(static_cast<long long>(event.x));
  if (notches > kMaxWheelNotches) {
    REVERSE_TRACE(kTraceWarn, "wheel of %lld notches cut to %d", notches, kMaxWheelNotches);
    notches = kMaxWheelNotches;
  }
  input.wheel = step * static_cast<int>(notches);
  Send(input);
}

}  // namespace Control

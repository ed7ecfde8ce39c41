// The desktop seam of reverse input: virtual-desktop metrics, button swap and synthetic mouse input.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
struct VirtualDesktop { int left = 0, top = 0, width = 0, height = 0; };  // SM_[XY]VIRTUALSCREEN, SM_C[XY]VIRTUALSCREEN
// One synthetic mouse input as the injector builds it: dx/dy normalised 0..65535 over the virtual desktop
// when flags has Absolute|VirtualDesk; wheel in multiples of 120 when flags has Wheel.
struct MouseInput { int dx = 0, dy = 0; int wheel = 0; uint32_t flags = 0; };
namespace mouse_flags {
constexpr uint32_t Move = 0x1, LeftDown = 0x2, LeftUp = 0x4, RightDown = 0x8, RightUp = 0x10, MiddleDown = 0x20,
                   MiddleUp = 0x40, Wheel = 0x800, VirtualDesk = 0x4000, Absolute = 0x8000;
}
class DesktopInput {
 public:
  virtual ~DesktopInput() = default;
  virtual bool Available() const = 0;         // a display is reachable
  virtual VirtualDesktop Desktop() = 0;       // read afresh on each call
  virtual bool ButtonsSwapped() = 0;          // primary and secondary buttons swapped
  virtual bool Send(const MouseInput& input) = 0;  // false: nothing was inserted
  virtual void BlockInput(bool block) = 0;
  virtual void KeepSystemAwake() = 0;
  virtual void RaisePriority() = 0;
};
// The X11 implementation on `display` (null: $DISPLAY); never null: without a display Available() is false and
// Send refuses with a log line.
std::unique_ptr<DesktopInput> OpenDesktopInput(const char* display = nullptr);
}  // namespace platform

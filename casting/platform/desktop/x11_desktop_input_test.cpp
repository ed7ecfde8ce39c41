// The X11 desktop input against a private Xvfb: metrics from RandR monitors, the pointer on the expected pixel,
// buttons and wheel as a second client sees them, swapped buttons, and refusal without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "casting/platform/desktop/desktop_input.h"
#include "casting/testing/xvfb_server.h"
// Xlib after our headers: XInput.h's Absolute macro would replace mouse_flags::Absolute.
#include <X11/Xlib.h>
#undef Absolute

namespace platform {

// Found by argument-dependent lookup from the assertions below.
bool operator==(const VirtualDesktop& a, const VirtualDesktop& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}
void PrintTo(const VirtualDesktop& d, std::ostream* os) {
  *os << "{" << d.left << ", " << d.top << ", " << d.width << " x " << d.height << "}";
}

namespace {

using casting_testing::Monitor;
using casting_testing::XvfbServer;
namespace mf = mouse_flags;

const std::vector<Monitor> kOneMonitor = {{"ONE", 0, 0, 1920, 1080, true}};
const std::vector<Monitor> kPrimaryLeft = {{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}};
const std::vector<Monitor> kPrimaryRight = {{"LEFT", 0, 0, 1920, 1080, false}, {"RIGHT", 1920, 0, 1920, 1080, true}};

// One Xvfb as wide as two monitors, the desktop input under test, and an observer connection that sees the root
// window's button events.
class X11DesktopInputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    observer_ = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(observer_, nullptr);
    XSelectInput(observer_, DefaultRootWindow(observer_), ButtonPressMask | ButtonReleaseMask);
    XSync(observer_, False);
    input_ = OpenDesktopInput(xvfb_.display().c_str());
    ASSERT_TRUE(input_->Available());
  }
  void TearDown() override {
    input_.reset();
    if (observer_) XCloseDisplay(observer_);
  }

  std::pair<int, int> Pointer() {
    Window root, child;
    int x = -1, y = -1, wx, wy;
    unsigned mask;
    XQueryPointer(observer_, DefaultRootWindow(observer_), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }

  // Button events delivered so far, as +button for a press and -button for a release. Send() waits for the server
  // to process its input, and the round trip here reads everything the server queued before it.
  std::vector<int> ButtonEvents() {
    XSync(observer_, False);
    std::vector<int> events;
    while (XPending(observer_) > 0) {
      XEvent event;
      XNextEvent(observer_, &event);
      if (event.type == ButtonPress) events.push_back(static_cast<int>(event.xbutton.button));
      if (event.type == ButtonRelease) events.push_back(-static_cast<int>(event.xbutton.button));
    }
    return events;
  }

  void SetPointerMapping(std::vector<unsigned char> first) {
    unsigned char map[32];
    const int count = XGetPointerMapping(observer_, map, sizeof map);
    for (size_t i = 0; i < first.size(); ++i) map[i] = first[i];
    ASSERT_EQ(XSetPointerMapping(observer_, map, count), MappingSuccess);
    XSync(observer_, False);
  }

  XvfbServer xvfb_{3840, 1080};
  Display* observer_ = nullptr;
  std::unique_ptr<DesktopInput> input_;
};

TEST_F(X11DesktopInputTest, DesktopIsTheMonitorsBoundsRelativeToThePrimary) {
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    VirtualDesktop expected;
  };
  const Case cases[] = {
      {"one monitor", kOneMonitor, {0, 0, 1920, 1080}},
      {"primary on the left", kPrimaryLeft, {0, 0, 3840, 1080}},
      {"primary on the right", kPrimaryRight, {-1920, 0, 3840, 1080}},
      {"one monitor again", kOneMonitor, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(xvfb_.SetMonitors(c.monitors)) << xvfb_.error();
    EXPECT_EQ(input_->Desktop(), c.expected) << c.name;
  }
}

TEST_F(X11DesktopInputTest, AbsoluteMoveLandsOnTheExpectedPixel) {
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    int dx, dy;
    std::pair<int, int> pixel;
  };
  const Case cases[] = {
      {"one monitor, centre", kOneMonitor, 32784, 32797, {960, 540}},
      {"one monitor, top left", kOneMonitor, 0, 0, {0, 0}},
      {"one monitor, bottom right", kOneMonitor, 65535, 65535, {1919, 1079}},
      {"two monitors, first pixel of the right one", kPrimaryLeft, 32776, 0, {1920, 0}},
      {"two monitors, last pixel", kPrimaryLeft, 65535, 65535, {3839, 1079}},
      {"primary on the right, left edge", kPrimaryRight, 0, 32797, {0, 540}},
      {"primary on the right, last pixel", kPrimaryRight, 65535, 0, {3839, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(xvfb_.SetMonitors(c.monitors)) << xvfb_.error();
    ASSERT_TRUE(input_->Send({c.dx, c.dy, 0, mf::Move | mf::Absolute | mf::VirtualDesk})) << c.name;
    EXPECT_EQ(Pointer(), c.pixel) << c.name;
  }
}

TEST_F(X11DesktopInputTest, InputWithoutMoveLeavesThePointer) {
  ASSERT_TRUE(xvfb_.SetMonitors(kOneMonitor));
  ASSERT_TRUE(input_->Send({32784, 32797, 0, mf::Move | mf::Absolute | mf::VirtualDesk}));
  ASSERT_TRUE(input_->Send({0, 0, 0, mf::LeftDown | mf::Absolute | mf::VirtualDesk}));
  EXPECT_EQ(Pointer(), std::make_pair(960, 540));
  EXPECT_EQ(ButtonEvents(), std::vector<int>{1});
  ASSERT_TRUE(input_->Send({0, 0, 0, mf::LeftUp | mf::Absolute | mf::VirtualDesk}));
}

TEST_F(X11DesktopInputTest, ButtonsAndWheelReachOtherClients) {
  struct Case {
    const char* name;
    uint32_t flags;
    int wheel;
    std::vector<int> events;
  };
  const Case cases[] = {
      {"left down", mf::LeftDown, 0, {1}},
      {"left up", mf::LeftUp, 0, {-1}},
      {"right click in one input", mf::RightDown | mf::RightUp, 0, {3, -3}},
      {"middle click in one input", mf::MiddleDown | mf::MiddleUp, 0, {2, -2}},
      {"wheel one notch forward", mf::Wheel, 120, {4, -4}},
      {"wheel three notches back", mf::Wheel, -360, {5, -5, 5, -5, 5, -5}},
      {"wheel data without the wheel flag", mf::Move, 240, {}},
  };
  ASSERT_TRUE(xvfb_.SetMonitors(kOneMonitor));
  for (const Case& c : cases) {
    ASSERT_TRUE(input_->Send({32784, 32797, c.wheel, c.flags | mf::Absolute | mf::VirtualDesk})) << c.name;
    EXPECT_EQ(ButtonEvents(), c.events) << c.name;
  }
}

// Windows applies its swap to the buttons an input names, so with swapped buttons a left-down input acts as a
// right click; the X pointer mapping does the same for XTest's physical buttons.
TEST_F(X11DesktopInputTest, SwappedButtonsFollowThePointerMapping) {
  EXPECT_FALSE(input_->ButtonsSwapped());
  SetPointerMapping({3, 2, 1});
  EXPECT_TRUE(input_->ButtonsSwapped());
  ASSERT_TRUE(input_->Send({0, 0, 0, mf::LeftDown | mf::LeftUp | mf::Absolute | mf::VirtualDesk}));
  EXPECT_EQ(ButtonEvents(), (std::vector<int>{3, -3}));
  SetPointerMapping({1, 2, 3});
  EXPECT_FALSE(input_->ButtonsSwapped());
}

TEST(X11DesktopInputWithoutDisplayTest, RefusesInputWithALogLine) {
  struct Case {
    const char* name;
    const char* display;
  };
  const Case cases[] = {{"unreachable display", "unix:65000"}, {"no $DISPLAY", nullptr}};
  const char* saved = std::getenv("DISPLAY");
  const std::string savedDisplay = saved ? saved : "";
  unsetenv("DISPLAY");
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    auto input = OpenDesktopInput(c.display);
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->Available()) << c.name;
    EXPECT_EQ(input->Desktop(), VirtualDesktop{}) << c.name;
    EXPECT_FALSE(input->ButtonsSwapped()) << c.name;
    EXPECT_FALSE(input->Send({100, 100, 0, mf::Move | mf::LeftDown | mf::Absolute | mf::VirtualDesk})) << c.name;
    input->BlockInput(true);
    input->KeepSystemAwake();
    input->BlockInput(false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(Send) no display for input injection: input refused"), std::string::npos) << err;
  }
  if (saved) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
}  // namespace platform

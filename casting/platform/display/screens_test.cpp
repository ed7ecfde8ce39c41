// The screen list and desktop metrics against a private Xvfb: monitors as RandR reports them, the virtual
// monitor by its name, and one screen without a display.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "casting/platform/display/screens.h"


#include <vector>

#include "casting/testing/xvfb_server.h"

namespace platform {
namespace {

using casting_testing::Monitor;
using casting_testing::XvfbServer;

// One layout to set up and what both readers must answer for it. The expected screens leave x and
// y at 0, since the test does not compare positions.
struct ScreensCase {
  const char* name;
  std::vector<Monitor> monitors;
  std::vector<ScreenEntry> screens;
  int desktopWidth, desktopHeight;
};

TEST(ScreensTest, FollowRandrMonitors) {
  XvfbServer xvfb(3840, 1080);
  ASSERT_FALSE(xvfb.display().empty()) << xvfb.error();
  // One connection serves all the cases, so each later case also shows that a read follows a
  // layout changed after the connection was opened.
  Display* display = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(display, nullptr);
  // The root is 3840 wide, room for the widest case (1920 + 1920). The side-by-side case expects
  // 1920 + 1280 = 3200 by 1080, the taller of 1080 and 720: less than the root, so the desktop
  // must come from the monitors' bounding box.
  const ScreensCase cases[] = {
      {"one monitor", {{"ONE", 0, 0, 1920, 1080, true}}, {{0, 1920, 1080, false}}, 1920, 1080},
      {"two side by side",
       {{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1280, 720, false}},
       {{0, 1920, 1080, false}, {1, 1280, 720, false}},
       3200,
       1080},
      {"virtual monitor",
       {{"LEFT", 0, 0, 1920, 1080, true}, {kVirtualMonitorName, 1920, 0, 1920, 1080, false}},
       {{0, 1920, 1080, false}, {1, 1920, 1080, true}},
       3840,
       1080},
  };
  for (const ScreensCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(xvfb.SetMonitors(c.monitors)) << xvfb.error();
    const std::vector<ScreenEntry> screens = ReadScreens(display);
    // Stops the test on a different count, as the loop below indexes both lists by the same i.
    ASSERT_EQ(screens.size(), c.screens.size());
    for (size_t i = 0; i < screens.size(); ++i) {
      EXPECT_EQ(screens[i].adapterIndex, c.screens[i].adapterIndex);
      EXPECT_EQ(screens[i].width, c.screens[i].width);
      EXPECT_EQ(screens[i].height, c.screens[i].height);
      EXPECT_EQ(screens[i].isVirtual, c.screens[i].isVirtual);
    }
    const VirtualDesktop desktop = ReadVirtualDesktop(display);
    EXPECT_EQ(desktop.width, c.desktopWidth);
    EXPECT_EQ(desktop.height, c.desktopHeight);
  }
  XCloseDisplay(display);
}

// Needs no X server: the null pointer alone selects the answer, one default entry from ReadScreens
// and a zero desktop from ReadVirtualDesktop.
TEST(ScreensTest, NoDisplayIsOneScreen) {
  const std::vector<ScreenEntry> screens = ReadScreens(nullptr);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ReadVirtualDesktop(nullptr).width, 0);
}

}  // namespace
}  // namespace platform

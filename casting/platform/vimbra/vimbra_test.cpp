// libVimbra.so against a private Xvfb: its exports, the virtual monitor as the screen list sees it, the screen
// grown and given back, a screen that cannot grow, calls from several threads, and every answer with and
// without a display.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "casting/base/testing/log_capture.h"
#include "casting/platform/desktop/randr_layout.h"
#include "casting/platform/display/screens.h"
#include "casting/platform/vimbra/vimbra.h"
#include "casting/testing/exported_symbols.h"
#include "casting/testing/xvfb_server.h"
#include <X11/Xlib.h>

namespace {

using casting_testing::Monitor;
using casting_testing::XvfbServer;
using ovra::LogCapture;

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

TEST(VimbraExportsTest, ExactlyTheElevenFunctions) {
  EXPECT_EQ(casting_testing::ExportedSymbols(VIMBRA_LIBRARY),
            (std::set<std::string>{"OvDelMonitor", "OvDetectIsOsSupported", "OvDisableDrv", "OvEchoTest",
                                   "OvEnableDrv", "OvForceExtendMonitor", "OvForceRestoreMonitor", "OvInstallDrv",
                                   "OvNewMonitor", "OvQueryDriverVersion", "OvUnInstallDrv"}));
}

// A 3840 x 1080 server shrunk to one 1920 x 1080 monitor, so that the virtual monitor has room to grow into.
class VimbraDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    ASSERT_TRUE(xvfb_.SetMonitors({{"PRIMARY-LEFT", 0, 0, 1920, 1080, true}})) << xvfb_.error();
    ASSERT_TRUE(xvfb_.SetScreenSize(1920, 1080)) << xvfb_.error();
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    display_ = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(display_, nullptr);
    ASSERT_EQ(ScreenSize(), (Size{1920, 1080}));
    LogCapture::instance().clear();
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    unsetenv("DISPLAY");
  }

  // Asked of the server each time: Xlib's own copy of the root size goes stale when another client resizes.
  Size ScreenSize() const {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &width, &height, &border, &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
  }
  std::vector<platform::RandrMonitor> VirtualMonitors() const {
    std::vector<platform::RandrMonitor> found;
    for (const platform::RandrMonitor& m : platform::ReadRandrLayout(display_, true, true).monitors) {
      if (m.name == platform::kVirtualMonitorName) found.push_back(m);
    }
    return found;
  }
  void ExpectVirtualMonitorAt(int x, int y) const {
    const std::vector<platform::RandrMonitor> found = VirtualMonitors();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].x, x);
    EXPECT_EQ(found[0].y, y);
    EXPECT_EQ(found[0].width, 1920);
    EXPECT_EQ(found[0].height, 1080);
  }

  XvfbServer xvfb_{3840, 1080};
  Display* display_ = nullptr;
};

TEST_F(VimbraDesktopTest, NewMonitorIsAVirtualScreenRightOfTheDesktopUntilDeleted) {
  ASSERT_TRUE(OvNewMonitor()) << LogCapture::instance().dump();
  std::vector<platform::ScreenEntry> screens = platform::ReadScreens(display_);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_FALSE(screens[0].isVirtual);
  EXPECT_TRUE(screens[1].isVirtual);
  EXPECT_EQ(screens[1].width, 1920);
  EXPECT_EQ(screens[1].height, 1080);
  ExpectVirtualMonitorAt(1920, 0);
  EXPECT_EQ(ScreenSize(), (Size{3840, 1080}));
  const platform::VirtualDesktop desktop = platform::ReadVirtualDesktop(display_);
  EXPECT_EQ(desktop.width, 3840);
  EXPECT_EQ(desktop.height, 1080);

  // A second one changes nothing: there is only ever one virtual monitor.
  EXPECT_TRUE(OvNewMonitor());
  ExpectVirtualMonitorAt(1920, 0);
  EXPECT_EQ(LogCapture::instance().countContaining("nothing changed"), 1u) << LogCapture::instance().dump();

  ASSERT_TRUE(OvDelMonitor()) << LogCapture::instance().dump();
  screens = platform::ReadScreens(display_);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_FALSE(screens[0].isVirtual);
  EXPECT_EQ(ScreenSize(), (Size{1920, 1080}));

  EXPECT_FALSE(OvDelMonitor());
  EXPECT_EQ(LogCapture::instance().countContaining("no virtual monitor to remove"), 1u) << LogCapture::instance().dump();
}

TEST_F(VimbraDesktopTest, NoMonitorWhenTheScreenCannotGrow) {
  // Two monitors fill the largest screen this server allows.
  ASSERT_TRUE(xvfb_.SetMonitors({{"PRIMARY-LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}}));
  ASSERT_TRUE(xvfb_.SetScreenSize(3840, 1080));
  EXPECT_FALSE(OvNewMonitor());
  EXPECT_TRUE(VirtualMonitors().empty());
  EXPECT_EQ(ScreenSize(), (Size{3840, 1080}));
  EXPECT_EQ(LogCapture::instance().countContaining("screen cannot grow from 3840x1080 to 5760x1080"), 1u)
      << LogCapture::instance().dump();
}

TEST_F(VimbraDesktopTest, ForceExtendMovesTheVirtualMonitorRightOfTheDesktop) {
  EXPECT_EQ(OvForceExtendMonitor(), -1);  // nothing to extend onto yet
  EXPECT_EQ(LogCapture::instance().countContaining("no virtual monitor to extend"), 1u) << LogCapture::instance().dump();

  // Another client put it over the primary monitor, as a mirror.
  ASSERT_TRUE(xvfb_.SetMonitors({{"PRIMARY-LEFT", 0, 0, 1920, 1080, true},
                                 {platform::kVirtualMonitorName, 0, 0, 1920, 1080, false}}));
  EXPECT_EQ(OvForceExtendMonitor(), 0) << LogCapture::instance().dump();
  ExpectVirtualMonitorAt(1920, 0);
  EXPECT_EQ(ScreenSize(), (Size{3840, 1080}));
  EXPECT_EQ(OvForceExtendMonitor(), 0);
  ExpectVirtualMonitorAt(1920, 0);

  ASSERT_TRUE(OvDelMonitor());
  EXPECT_EQ(ScreenSize(), (Size{1920, 1080}));
}

TEST_F(VimbraDesktopTest, CallsFromSeveralThreadsLeaveTheDesktopAsItWas) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 10; ++i) {
        OvNewMonitor();
        OvEchoTest();
        OvQueryDriverVersion();
        OvDelMonitor();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  OvDelMonitor();  // whichever thread came last may have left one
  EXPECT_TRUE(VirtualMonitors().empty());
  EXPECT_EQ(ScreenSize(), (Size{1920, 1080}));
}

// The answers that do not depend on a virtual monitor being there, and that every failure says why.
struct AnswerCase {
  const char* name;
  std::function<int()> call;
  int withDisplay;
  const char* failureLog;  // logged with a display too when withDisplay is the failure value
};

const std::vector<AnswerCase>& AnswerCases() {
  static const std::vector<AnswerCase> cases = {
      {"OvNewMonitor", [] { return OvNewMonitor() ? 1 : 0; }, 1, nullptr},
      {"OvDelMonitor", [] { return OvDelMonitor() ? 1 : 0; }, 1, nullptr},
      {"OvEchoTest", [] { return OvEchoTest() ? 1 : 0; }, 1, nullptr},
      {"OvDetectIsOsSupported", [] { return OvDetectIsOsSupported() ? 1 : 0; }, 1, nullptr},
      {"OvQueryDriverVersion", [] { return std::string(OvQueryDriverVersion()) == "RandR 1.6" ? 1 : 0; }, 1, nullptr},
      {"OvForceExtendMonitor", [] { return OvForceExtendMonitor() == 0 ? 1 : 0; }, 0, "no virtual monitor to extend"},
      {"OvForceRestoreMonitor", [] { return OvForceRestoreMonitor(); }, -1, "no display topology to restore"},
      {"OvInstallDrv", [] { return OvInstallDrv(); }, 1, nullptr},
      {"OvUnInstallDrv", [] { return OvUnInstallDrv(); }, 0, "cannot be uninstalled"},
      {"OvEnableDrv", [] { return OvEnableDrv(); }, 1, nullptr},
      {"OvDisableDrv", [] { return OvDisableDrv(); }, 0, "cannot be disabled"},
  };
  return cases;
}

TEST_F(VimbraDesktopTest, AnswersWithADisplay) {
  // In this order, so that OvDelMonitor has the monitor OvNewMonitor made and OvForceExtendMonitor has none.
  for (const AnswerCase& c : AnswerCases()) {
    SCOPED_TRACE(c.name);
    LogCapture::instance().clear();
    EXPECT_EQ(c.call(), c.withDisplay) << LogCapture::instance().dump();
    if (c.failureLog) {
      EXPECT_EQ(LogCapture::instance().countContaining(c.failureLog), 1u) << LogCapture::instance().dump();
    }
  }
}

TEST(VimbraNoDisplayTest, EveryCallFailsWithALogLine) {
  // No DISPLAY at all, and one that names a server nobody runs.
  for (const char* display : {static_cast<const char*>(nullptr), ":4095"}) {
    SCOPED_TRACE(display ? display : "unset");
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    for (const AnswerCase& c : AnswerCases()) {
      SCOPED_TRACE(c.name);
      LogCapture::instance().clear();
      const bool failed = c.call() != 1;
      EXPECT_TRUE(failed);
      EXPECT_EQ(LogCapture::instance().lines().size(), 1u) << LogCapture::instance().dump();
    }
    EXPECT_STREQ(OvQueryDriverVersion(), "");
  }
  unsetenv("DISPLAY");
}

}  // namespace

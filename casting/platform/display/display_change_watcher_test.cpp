// The display-change watcher against a private Xvfb: a monitor removed is one display change, the screen saver
// is a screen lock, and without a display the watcher stays idle.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include "casting/platform/display/display_change_watcher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "casting/testing/xvfb_server.h"
#include <X11/extensions/scrnsaver.h>

namespace platform {
namespace {

using casting_testing::XvfbServer;
using namespace std::chrono_literals;

constexpr auto kEventLimit = 10s;

class Counter {
 public:
  void Add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitFor(int at_least) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kEventLimit, [&] { return count_ >= at_least; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class DisplayChangeWatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    ASSERT_TRUE(xvfb_.SetMonitors({{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}}));
  }

  XvfbServer xvfb_{3840, 1080};
  Counter changes_, locks_;
};

TEST_F(DisplayChangeWatcherTest, RemovedMonitorIsOneDisplayChange) {
  DisplayChangeWatcher watcher(xvfb_.display().c_str(), {[this] { changes_.Add(); }, [this](bool) { locks_.Add(); }});
  ASSERT_TRUE(watcher.Running());
  std::this_thread::sleep_for(200ms);  // unrelated start-up events must not count either
  EXPECT_EQ(changes_.count(), 0);
  ASSERT_TRUE(xvfb_.RemoveMonitor("RIGHT")) << xvfb_.error();
  ASSERT_TRUE(changes_.WaitFor(1));
  std::this_thread::sleep_for(300ms);  // a burst of events for the same change would show here
  EXPECT_EQ(changes_.count(), 1);
}

TEST_F(DisplayChangeWatcherTest, ScreenSaverIsScreenLock) {
  bool locked = false;
  DisplayChangeWatcher watcher(xvfb_.display().c_str(), {[this] { changes_.Add(); }, [&](bool on) {
                                                           locked = on;
                                                           locks_.Add();
                                                         }});
  ASSERT_TRUE(watcher.Running());
  Display* display = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(display, nullptr);
  XForceScreenSaver(display, ScreenSaverActive);
  XSync(display, False);
  XCloseDisplay(display);
  ASSERT_TRUE(locks_.WaitFor(1));
  EXPECT_TRUE(locked);
  std::this_thread::sleep_for(300ms);  // the screen list did not change: no display change may follow
  EXPECT_EQ(changes_.count(), 0);
}

TEST(DisplayChangeWatcherNoDisplayTest, StaysIdle) {
  DisplayChangeWatcher watcher("unix:/nonexistent/X0", {[] {}, [](bool) {}});
  EXPECT_FALSE(watcher.Running());
}

}  // namespace
}  // namespace platform

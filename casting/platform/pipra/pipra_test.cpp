// libPipra.so against a private Xvfb and PulseAudio: its exports, screens, windows with titles, the target window
// destroyed, microphones, and creation without a display.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "casting/platform/pipra/pipra.h"
#include "casting/testing/exported_symbols.h"
#include "casting/testing/pulse_server.h"
#include "casting/testing/xvfb_server.h"
#include <X11/Xlib.h>

namespace {

using casting_testing::Monitor;
using casting_testing::PulseServer;
using casting_testing::XvfbServer;
using namespace std::chrono_literals;

// Waits end as soon as the event arrives, so only a failing test spends the whole ten seconds.
constexpr auto kEventLimit = 10s;

struct PipraDeleter {
  void operator()(PipraIntf* pipra) const { delete pipra; }
};
using PipraPtr = std::unique_ptr<PipraIntf, PipraDeleter>;

// Records what the pipeline tells the host; the records themselves live only during onWindowList.
class RecordingNotify : public PipraNotify {
 public:
  void onPipelineError(int*) override {}
  // Copies the titles into strings before taking the lock, because the records are gone once this
  // returns. The lock then covers no more than handing the finished list over to the waiting test.
  void onWindowList(intptr_t list, int* count) override {
    std::vector<std::string> titles;
    const auto* records = reinterpret_cast<const PipraWindowRecord*>(list);
    for (int i = 0; i < *count; ++i) titles.emplace_back(records[i].title);
    std::lock_guard lock(mutex_);
    lists_.push_back(std::move(titles));
    changed_.notify_all();
  }
  void onTargetWindowLost() override {
    std::lock_guard lock(mutex_);
    ++lost_;
    changed_.notify_all();
  }

  // Gives the first list ever received, not the latest, and leaves it stored, so a second call
  // returns the same titles at once. The predicate is checked under the mutex before sleeping, so
  // a list that came before the call is not missed.
  bool WaitForList(std::vector<std::string>& titles) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kEventLimit, [this] { return !lists_.empty(); })) return false;
    titles = lists_.front();
    return true;
  }
  bool WaitForLost() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kEventLimit, [this] { return lost_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> lists_;
  int lost_ = 0;
};

PipraPtr Create() { return PipraPtr(createPipra(OvraTranVideoTcp, "/tmp", "")); }

// The sets are compared whole, so an extra export fails the test just as a missing one does.
TEST(PipraExportsTest, ExactlyTheThreeFunctions) {
  EXPECT_EQ(casting_testing::ExportedSymbols(PIPRA_LIBRARY),
            (std::set<std::string>{"createPipra", "pipra_trace", "set_pipra_tracefun"}));
}

class PipraDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    // Create() passes no display name, so the environment has to name the private server before
    // the library object is made.
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    client_ = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(client_, nullptr);
  }
  // The library object goes first, while notify_, the test's connection and the server still
  // exist. client_ is null when SetUp stopped early.
  void TearDown() override {
    pipra_.reset();
    if (client_) XCloseDisplay(client_);
  }

  Window MapWindow(const char* title, unsigned width, unsigned height) {
    const Window window = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 10, 10, width, height, 0, 0, 0);
    XStoreName(client_, window, title);
    XMapWindow(client_, window);
    // Waits until the server has handled the requests. Otherwise they could still sit in this
    // connection's buffer when the library, on its own connection, looks for the window.
    XSync(client_, False);
    return window;
  }

  XvfbServer xvfb_{3840, 1080};
  Display* client_ = nullptr;
  RecordingNotify notify_;
  PipraPtr pipra_;
};

TEST_F(PipraDesktopTest, ScreensFollowMonitors) {
  ASSERT_TRUE(xvfb_.SetMonitors({{"LEFT", 0, 0, 1920, 1080, true}, {"Marlo virtual Monitor", 1920, 0, 1280, 720}}));
  pipra_ = Create();
  ASSERT_EQ(pipra_->screenCount(), 2);
  // The rows depend on their order: ids 2 and -2 are refused and must still show the size and
  // virtual flag of id 1, selected just before. Id -1 spans both monitors, 1920 + 1280 = 3200 wide
  // and 1080 high as the taller one, not the server's full 3840.
  const struct {
    int id, result, width, height;
    bool isVirtual;
  } cases[] = {{-1, 0, 3200, 1080, false}, {0, 0, 1920, 1080, false}, {1, 0, 1280, 720, true},
               {2, -1, 1280, 720, true},   {-2, -1, 1280, 720, true}};  // refused: the selection stays
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(pipra_->setScreen(c.id), c.result);
    EXPECT_EQ(pipra_->captureWidth(), c.width);
    EXPECT_EQ(pipra_->captureHeight(), c.height);
    EXPECT_EQ(pipra_->isVirtualScreen(), c.isVirtual);
  }
  // The same object must report the new layout without being created again.
  ASSERT_TRUE(xvfb_.SetMonitors({{"ONE", 0, 0, 1920, 1080, true}}));
  EXPECT_EQ(pipra_->screenCount(), 1);
}

TEST_F(PipraDesktopTest, WindowListCarriesTitles) {
  MapWindow("First window", 300, 200);
  MapWindow("Second window", 300, 200);
  pipra_ = Create();
  pipra_->setNotify(&notify_);
  ASSERT_EQ(pipra_->requestWindowList(), 0);
  std::vector<std::string> titles;
  ASSERT_TRUE(notify_.WaitForList(titles));
  EXPECT_EQ(titles, (std::vector<std::string>{"First window", "Second window"}));

  std::vector<std::unique_ptr<PipraWindowRecord>> records;
  std::vector<PipraWindowRecord*> slots;
  // getWindowList takes an array of pointers, where onWindowList delivers records lying one after
  // another. `records` owns them and `slots` borrows; growing `records` moves the owners but not
  // the records, so the pointers stay valid.
  for (int i = 0; i < kPipraMaxWindows; ++i) slots.push_back(records.emplace_back(new PipraWindowRecord{}).get());
  ASSERT_EQ(pipra_->getWindowList(reinterpret_cast<intptr_t>(slots.data())), 2);
  EXPECT_STREQ(slots[1]->title, "Second window");
}

TEST_F(PipraDesktopTest, DestroyedTargetWindowIsReported) {
  const Window target = MapWindow("Target", 640, 480);
  pipra_ = Create();
  pipra_->setNotify(&notify_);
  EXPECT_EQ(pipra_->selectWindow(12345), -1);  // not a window on this desktop
  // X resource ids use at most 29 bits, so the cast to int loses nothing.
  ASSERT_EQ(pipra_->selectWindow(static_cast<int>(target)), 0);
  EXPECT_EQ(pipra_->targetWindow(), static_cast<int>(target));
  EXPECT_EQ(pipra_->captureWidth(), 640);
  EXPECT_EQ(pipra_->captureHeight(), 480);
  XDestroyWindow(client_, target);
  // Sends the destroy request out now; nothing later in the test would flush it, and the wait
  // would time out.
  XSync(client_, False);
  ASSERT_TRUE(notify_.WaitForLost());
  // Read straight after the notification with no further wait, so the target must already be
  // cleared when the host is told.
  EXPECT_EQ(pipra_->targetWindow(), -1);
}

TEST(PipraAudioTest, MicrophonesFromPulseAudio) {
  PulseServer pulse;
  ASSERT_FALSE(pulse.server().empty()) << pulse.error();
  setenv("PULSE_SERVER", pulse.server().c_str(), 1);
  PipraPtr pipra = Create();
  char name[kPipraMicphoneNameSize] = {};
  ASSERT_EQ(pipra->micphoneName(0, name), 0);  // before any count
  EXPECT_STREQ(name, PulseServer::kMicrophoneDescription);
  ASSERT_EQ(pipra->micphoneCount(), 1);
  ASSERT_EQ(pipra->micphoneName(0, name), 0);
  EXPECT_STREQ(name, PulseServer::kMicrophoneDescription);
  // With one microphone, 0 is the only valid index; 1 is the first one past the end.
  EXPECT_EQ(pipra->micphoneName(1, name), -1);
  EXPECT_EQ(pipra->selectMicphone(0), 0);
  EXPECT_EQ(pipra->selectMicphone(1), -1);
  // The server ends with this test, so later tests in the process must not be pointed at it.
  unsetenv("PULSE_SERVER");
}

TEST(PipraNoDisplayTest, CreatedWithOneScreen) {
  // Overwrites whatever display was inherited or set by an earlier test with a socket path that
  // cannot be opened. Creation must still succeed and report one screen, while calls that need
  // windows refuse or find none.
  setenv("DISPLAY", "unix:/nonexistent/X0", 1);
  PipraPtr pipra = Create();
  ASSERT_NE(pipra, nullptr);
  EXPECT_EQ(pipra->screenCount(), 1);
  EXPECT_EQ(pipra->requestWindowList(), -1);
  EXPECT_EQ(pipra->getWindowList(0), 0);
  EXPECT_EQ(pipra->selectWindow(1), -1);
}

}  // namespace

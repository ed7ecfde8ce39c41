// The receiver's mouse events through the reverse adapter onto a private Xvfb: the pointer lands on the
// expected pixel and another client sees the presses and releases, on one monitor and on two side by side.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "casting/base/testing/log_capture.h"
#include "casting/reverse/ovra_reverse_imp.h"
#include "casting/reverse/testing/fake_reverse_receiver.h"
#include "casting/testing/x_observer.h"
#include "casting/testing/xvfb_server.h"

namespace {

using casting_testing::Monitor;
using casting_testing::XObserver;
using casting_testing::XvfbServer;

const char* const kDeviceId = "pc-x11";

std::string Reverse(int type, int x, int y, int viewWidth = 1920, int viewHeight = 1080) {
  return "{\"msg\":\"reverse\",\"type\":" + std::to_string(type) + ",\"x\":" + std::to_string(x) +
         ",\"y\":" + std::to_string(y) + ",\"seq\":1,\"view_width\":" + std::to_string(viewWidth) +
         ",\"view_height\":" + std::to_string(viewHeight) + "}";
}

class ReverseX11Test : public testing::Test {
 protected:
  void SetUp() override {
    ovra::LogCapture::instance().clear();
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    ASSERT_TRUE(receiver_.ok());
    observer_ = std::make_unique<XObserver>(xvfb_.display());
    ASSERT_TRUE(observer_->ok());
  }
  void TearDown() override {
    if (opened_) adapter_.close();
  }

  // Opens the adapter casting the given screen of the given monitors, registered with the test receiver.
  void Open(const std::vector<Monitor>& monitors, int screen) {
    ASSERT_TRUE(xvfb_.SetMonitors(monitors)) << xvfb_.error();
    ASSERT_TRUE(adapter_.init(kDeviceId, "Desk", 1920, 1080, screen, nullptr));
    ASSERT_TRUE(adapter_.open()) << ovra::LogCapture::instance().dump();
    opened_ = true;
    adapter_.registerToReceiver("127.0.0.1", receiver_.port());
    ASSERT_TRUE(receiver_.receive().has_value());
  }

  // Sends the datagrams and waits until the channel has handled them.
  void Play(const std::vector<std::string>& datagrams) {
    for (const std::string& datagram : datagrams) receiver_.send(datagram);
    ASSERT_TRUE(receiver_.sync(kDeviceId).has_value()) << ovra::LogCapture::instance().dump();
  }

  std::pair<int, int> Pointer() { return observer_->Pointer(); }
  std::vector<int> ButtonEvents() { return observer_->ButtonEvents(); }

  XvfbServer xvfb_{3840, 1080};
  FakeReverseReceiver receiver_;
  std::unique_ptr<XObserver> observer_;
  OvraReverseImp adapter_{[this] { return platform::OpenDesktopInput(xvfb_.display().c_str()); }};
  bool opened_ = false;
};

TEST_F(ReverseX11Test, OneMonitorPointerAndButtons) {
  Open({{"ONE", 0, 0, 1920, 1080, true}}, 0);
  Play({Reverse(0, 960, 540)});
  EXPECT_EQ(Pointer(), std::make_pair(960, 540));
  EXPECT_EQ(ButtonEvents(), std::vector<int>{1});
  Play({Reverse(1, 960, 540), Reverse(3, 1919, 1079), Reverse(4, 1919, 1079)});
  EXPECT_EQ(Pointer(), std::make_pair(1919, 1079));
  EXPECT_EQ(ButtonEvents(), (std::vector<int>{-1, 3, -3}));
  Play({Reverse(5, 2, 0), Reverse(5, -1, 0)});
  EXPECT_EQ(ButtonEvents(), (std::vector<int>{4, -4, 4, -4, 5, -5}));
  EXPECT_EQ(Pointer(), std::make_pair(1919, 1079));
}

TEST_F(ReverseX11Test, TwoMonitorsCastingTheRightOne) {
  Open({{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}}, 1);
  struct Case {
    std::string datagram;
    std::pair<int, int> pixel;
  };
  const Case cases[] = {
      {Reverse(2, 0, 0), {1920, 0}},  // a move without "dx", "dy": the view's origin
      {Reverse(0, 0, 540), {1920, 540}},
      {Reverse(1, 1919, 1079), {3839, 1079}},
      {Reverse(0, 640, 360, 1280, 720), {2880, 540}},
      {Reverse(1, 640, 360, 1280, 720), {2880, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datagram);
    Play({c.datagram});
    EXPECT_EQ(Pointer(), c.pixel);
  }
  EXPECT_EQ(ButtonEvents(), (std::vector<int>{1, -1, 1, -1}));
}

}  // namespace

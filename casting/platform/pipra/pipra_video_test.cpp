// libPipra.so's video against a private Xvfb and a decoding receiver in the test: what the test draws arrives,
// pause and resume stop and restart packets, stopping is prompt, and a failed capture reaches the host.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "pipra/pipra.h"
#include "testing/xvfb_server.h"
#include "video_receiver.h"
#include <X11/Xlib.h>

namespace {

using casting_testing::XvfbServer;
using pipra_testing::Rgb;
using pipra_testing::VideoReceiver;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFrameLimit = 5s;  // generous: a loaded 2-core machine encodes slowly at first
constexpr Rgb kRed{255, 0, 0};
constexpr unsigned long kRedPixel = 0xff0000;  // 24-bit TrueColor
constexpr PipraEncodeConfig kSmallStream{15, 0, 0, 0 /* ultrafast */, 23, 500, 1, 0, 10, 45};

struct PipraDeleter {
  void operator()(PipraIntf* pipra) const { delete pipra; }
};
using PipraPtr = std::unique_ptr<PipraIntf, PipraDeleter>;

class CountingNotify : public PipraNotify {
 public:
  void onPipelineError(int*) override { ++errors; }
  void onWindowList(intptr_t, int*) override {}
  void onTargetWindowLost() override {}
  std::atomic<int> errors{0};
};

// Counts datagrams arriving at a loopback port of its own.
class PacketCounter {
 public:
  PacketCounter() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~PacketCounter() { close(fd_); }
  uint16_t port() const { return port_; }

  // Datagrams received within `period`.
  int Count(std::chrono::milliseconds period) {
    int count = 0;
    const auto deadline = Clock::now() + period;
    char buffer[2048];
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
      pollfd p{fd_, POLLIN, 0};
      const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      if (poll(&p, 1, wait) > 0 && recv(fd_, buffer, sizeof buffer, 0) > 0) ++count;
    }
    return count;
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

class PipraVideoTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.error();
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    client_ = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(client_, nullptr);
    pipra_.reset(createPipra(OvraTranUdpFt, "/tmp", ""));
    ASSERT_NE(pipra_, nullptr);
    pipra_->setNotify(&notify_);
    pipra_->setEncodeConfig(&kSmallStream);
  }
  void TearDown() override {
    pipra_.reset();
    if (client_) XCloseDisplay(client_);
  }

  Window MapWindow(int x, int y, unsigned width, unsigned height, unsigned long background) {
    const Window window =
        XCreateSimpleWindow(client_, DefaultRootWindow(client_), x, y, width, height, 0, 0, background);
    XStoreName(client_, window, "Red");  // the window list holds titled windows only
    XMapWindow(client_, window);
    XSync(client_, False);
    return window;
  }

  void SendTo(uint16_t port) { ASSERT_EQ(pipra_->startUdpMedia("127.0.0.1", port, port + 1, port + 2, 500, 0, 0), 0); }

  XvfbServer xvfb_{640, 480};
  Display* client_ = nullptr;
  CountingNotify notify_;
  PipraPtr pipra_;
};

struct CaptureCase {
  const char* name;
  std::function<void(PipraIntf&, XvfbServer&, Window red)> select;
  int width, height;  // of the decoded frames
  int probeX, probeY;  // a red pixel in them
};

TEST_F(PipraVideoTest, DrawnWindowArrivesDecoded) {
  const Window red = MapWindow(400, 100, 160, 120, kRedPixel);  // on the right half of the screen
  const CaptureCase cases[] = {
      {"whole desktop", [](PipraIntf& p, XvfbServer&, Window) { ASSERT_EQ(p.setScreen(-1), 0); }, 640, 480, 480, 160},
      {"right monitor",
       [](PipraIntf& p, XvfbServer& xvfb, Window) {
         ASSERT_TRUE(xvfb.SetMonitors({{"LEFT", 0, 0, 320, 480, true}, {"RIGHT", 320, 0, 320, 480}}));
         ASSERT_EQ(p.setScreen(1), 0);
       },
       320, 480, 160, 160},
      {"selected window", [](PipraIntf& p, XvfbServer&, Window w) { ASSERT_EQ(p.selectWindow(int(w)), 0); }, 160,
       120, 80, 60},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReceiver receiver;
    ASSERT_TRUE(receiver.error().empty()) << receiver.error();
    SendTo(receiver.port());
    c.select(*pipra_, xvfb_, red);
    ASSERT_EQ(pipra_->startCapture(), 0);
    EXPECT_EQ(pipra_->isCapturing(), 1);
    int width = 0, height = 0;
    EXPECT_TRUE(receiver.WaitForColour(c.probeX, c.probeY, kRed, kFrameLimit, width, height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(pipra_->stopCapture(), 0);
    EXPECT_EQ(pipra_->isCapturing(), 0);
  }
}

TEST_F(PipraVideoTest, PauseStopsPacketsAndStopIsPrompt) {
  PacketCounter packets;
  SendTo(packets.port());
  EXPECT_EQ(pipra_->pauseMedia(), -1);  // nothing runs yet
  ASSERT_EQ(pipra_->startCapture(), 0);
  EXPECT_GT(packets.Count(1500ms), 0);

  ASSERT_EQ(pipra_->pauseMedia(), 0);
  packets.Count(600ms);  // what was already encoded drains, slowly on a loaded machine
  EXPECT_EQ(packets.Count(700ms), 0);
  ASSERT_EQ(pipra_->resumeMedia(), 0);
  EXPECT_GT(packets.Count(1500ms), 0);

  const auto before = Clock::now();
  EXPECT_EQ(pipra_->stopCapture(), 0);
  EXPECT_LT(Clock::now() - before, 200ms);
  EXPECT_EQ(pipra_->isCapturing(), 0);
  packets.Count(100ms);
  EXPECT_EQ(packets.Count(500ms), 0);
  EXPECT_EQ(pipra_->resumeMedia(), -1);
}

TEST_F(PipraVideoTest, StartNeedsAReceiverAddress) {
  EXPECT_EQ(pipra_->startCapture(), -1);
  EXPECT_EQ(pipra_->isCapturing(), 0);
  ASSERT_EQ(pipra_->startTcpMedia("127.0.0.1", 9, 10, 11), 0);
  EXPECT_EQ(pipra_->startCapture(), -1);  // video over TCP is not built
  EXPECT_EQ(pipra_->isCapturing(), 0);
}

// x264 encodes even sizes only: a captured window resized to an odd one stops the encoder, which the host hears.
TEST_F(PipraVideoTest, EncoderFailureIsAPipelineError) {
  PacketCounter packets;
  SendTo(packets.port());
  const Window window = MapWindow(10, 10, 160, 120, kRedPixel);
  ASSERT_EQ(pipra_->selectWindow(int(window)), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);
  EXPECT_GT(packets.Count(1000ms), 0);
  XResizeWindow(client_, window, 201, 151);
  XSync(client_, False);
  const auto deadline = Clock::now() + kFrameLimit;
  while (notify_.errors == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(notify_.errors, 1);
  EXPECT_EQ(pipra_->isCapturing(), 0);
}

TEST_F(PipraVideoTest, DeletedWhileCapturing) {
  PacketCounter packets;
  SendTo(packets.port());
  ASSERT_EQ(pipra_->startCapture(), 0);
  EXPECT_GT(packets.Count(1000ms), 0);
  pipra_.reset();  // the host deletes without stopping
  packets.Count(100ms);
  EXPECT_EQ(packets.Count(300ms), 0);
}

}  // namespace

// libPipra.so's video against a private Xvfb and a decoding receiver in the test: what the test draws arrives over
// UDP and TCP, live changes reach the running stream, pause and resume stop and restart packets, stopping is
// prompt, and a failed run reaches the host.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <glib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "casting/platform/pipra/pipra.h"
#include "casting/platform/pipra/testing/video_receiver.h"
#include "casting/testing/loopback_socket.h"
#include "casting/testing/xvfb_server.h"

namespace {

using casting_testing::XvfbServer;
using pipra_testing::Rgb;
using pipra_testing::VideoReceiver;
using Transport = VideoReceiver::Transport;
using namespace std::chrono_literals;
using ovra::LoopbackSocket;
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
  void onTargetWindowLost() override { ++windowsLost; }
  std::atomic<int> errors{0};
  std::atomic<int> windowsLost{0};
};

struct Traffic {
  int packets = 0;
  long bytes = 0;
  std::set<int> payloadTypes;  // of the RTP headers
};

// Counts datagrams and their bytes arriving at a loopback port of its own.
class PacketCounter {
 public:
  uint16_t port() const { return socket_.port(); }

  Traffic Measure(std::chrono::milliseconds period) {
    Traffic traffic;
    const auto deadline = Clock::now() + period;
    char buffer[65536];
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
      pollfd p{socket_.fd(), POLLIN, 0};
      const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      if (poll(&p, 1, wait) <= 0) continue;
      const ssize_t n = recv(socket_.fd(), buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      ++traffic.packets;
      traffic.bytes += n;
      if (n >= 12) traffic.payloadTypes.insert(buffer[1] & 0x7f);
    }
    return traffic;
  }
  int Count(std::chrono::milliseconds period) { return Measure(period).packets; }

 private:
  LoopbackSocket socket_{SOCK_DGRAM};
};

// A window of fresh random pixels every frame, drawn by a thread on a connection of its own: a picture no encoder
// can make small, so the stream's rate is what its rate control allows.
class NoisyWindow {
 public:
  NoisyWindow(const std::string& display, int width, int height)
      : display_(XOpenDisplay(display.c_str())), width_(width), height_(height) {
    if (!display_) return;
    window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0);
    XStoreName(display_, window, "Noise");
    XMapWindow(display_, window);
    XSync(display_, False);
    drawer_ = std::thread([this] { Draw(); });
  }
  ~NoisyWindow() {
    stop_ = true;
    if (drawer_.joinable()) drawer_.join();
    if (display_) XCloseDisplay(display_);
  }

  Window window = 0;

 private:
  void Draw() {
    std::vector<uint32_t> pixels(size_t(width_) * height_);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, 0), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width_, height_, 32, 0);
    const GC gc = DefaultGC(display_, 0);
    std::minstd_rand random(17);
    while (!stop_) {
      for (uint32_t& pixel : pixels) pixel = random();
      XPutImage(display_, window, gc, image, 0, 0, 0, 0, width_, height_);
      XSync(display_, False);
      std::this_thread::sleep_for(30ms);
    }
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
  }

  Display* display_;
  int width_, height_;
  std::atomic<bool> stop_{false};
  std::thread drawer_;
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

  void SendTo(uint16_t port, Transport transport = Transport::Udp) {
    if (transport == Transport::Udp) {
      ASSERT_EQ(pipra_->startUdpMedia("127.0.0.1", port, port + 1, port + 2, 500, 0, 0), 0);
    } else {
      ASSERT_EQ(pipra_->startTcpMedia("127.0.0.1", port, port + 1, port + 2), 0);
    }
  }

  XvfbServer xvfb_{640, 480};
  Display* client_ = nullptr;
  CountingNotify notify_;
  PipraPtr pipra_;
};

// A red pixel expected in decoded frames of one size.
struct Frame {
  int width, height;
  int probeX, probeY;
};

TEST_F(PipraVideoTest, DrawnWindowArrivesDecoded) {
  const Window red = MapWindow(400, 100, 160, 120, kRedPixel);  // on the right half of the screen
  const Window odd = MapWindow(20, 300, 201, 151, kRedPixel);
  PipraEncodeConfig halfSize = kSmallStream;
  halfSize.width = 320;
  halfSize.height = 240;
  struct Case {
    const char* name;
    std::function<void()> select;
    PipraEncodeConfig encode;
    Transport transport;
    Frame expected;
  };
  const Case cases[] = {
      {"whole desktop",
       [&] { ASSERT_EQ(pipra_->setScreen(-1), 0); },
       kSmallStream,
       Transport::Udp,
       {640, 480, 480, 160}},
      {"whole desktop over TCP",
       [&] { ASSERT_EQ(pipra_->setScreen(-1), 0); },
       kSmallStream,
       Transport::Tcp,
       {640, 480, 480, 160}},
      {"selected window",
       [&] { ASSERT_EQ(pipra_->selectWindow(int(red)), 0); },
       kSmallStream,
       Transport::Udp,
       {160, 120, 80, 60}},
      // x264 takes even sizes only: the last column and row are cropped.
      {"window of odd size",
       [&] { ASSERT_EQ(pipra_->selectWindow(int(odd)), 0); },
       kSmallStream,
       Transport::Udp,
       {200, 150, 100, 75}},
      {"configured size", [&] { ASSERT_EQ(pipra_->setScreen(-1), 0); }, halfSize, Transport::Udp, {320, 240, 240, 80}},
      {"right monitor",
       [&] {
         ASSERT_TRUE(xvfb_.SetMonitors({{"LEFT", 0, 0, 320, 480, true}, {"RIGHT", 320, 0, 320, 480}}));
         ASSERT_EQ(pipra_->setScreen(1), 0);
       },
       kSmallStream,
       Transport::Udp,
       {320, 480, 160, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReceiver receiver(c.transport);
    ASSERT_TRUE(receiver.error().empty()) << receiver.error();
    SendTo(receiver.port(), c.transport);
    c.select();
    ASSERT_EQ(pipra_->setEncodeConfig(&c.encode), 0);
    ASSERT_EQ(pipra_->startCapture(), 0);
    EXPECT_EQ(pipra_->isCapturing(), 1);
    const Frame& f = c.expected;
    EXPECT_TRUE(receiver.WaitForColour(f.probeX, f.probeY, kRed, f.width, f.height, kFrameLimit))
        << receiver.lastFrame();
    EXPECT_EQ(pipra_->stopCapture(), 0);
    EXPECT_EQ(pipra_->isCapturing(), 0);
  }
  EXPECT_EQ(notify_.errors, 0);
}

// Changes that need a new size restart the run; the host sees it capturing throughout and hears of no error.
TEST_F(PipraVideoTest, LiveChangesReachTheReceiver) {
  const Window red = MapWindow(400, 100, 160, 120, kRedPixel);
  PipraEncodeConfig halfSize = kSmallStream;
  halfSize.width = 320;
  halfSize.height = 240;
  struct Case {
    const char* name;
    std::function<void()> select;
    Frame before;
    std::function<void()> change;
    Frame after;
  };
  const Case cases[] = {
      {"encode size",
       [&] { ASSERT_EQ(pipra_->setScreen(-1), 0); },
       {640, 480, 480, 160},
       [&] { ASSERT_EQ(pipra_->changeEncodeConfig(&halfSize), 0); },
       {320, 240, 240, 80}},
      {"captured window resized to an odd size",
       [&] { ASSERT_EQ(pipra_->selectWindow(int(red)), 0); },
       {160, 120, 80, 60},
       [&] {
         XResizeWindow(client_, red, 201, 151);
         XSync(client_, False);
       },
       {200, 150, 100, 75}},
      {"captured monitor moved and widened",
       [&] {
         ASSERT_TRUE(xvfb_.SetMonitors({{"LEFT", 0, 0, 320, 480, true}, {"RIGHT", 320, 0, 320, 480}}));
         ASSERT_EQ(pipra_->setScreen(1), 0);
       },
       {320, 480, 160, 160},
       [&] {
         ASSERT_TRUE(xvfb_.SetMonitors({{"LEFT", 0, 0, 240, 480, true}, {"RIGHT", 240, 0, 400, 480}}));
         ASSERT_EQ(pipra_->applyDisplayChange(&kSmallStream), 0);
       },
       {400, 480, 240, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReceiver receiver;
    ASSERT_TRUE(receiver.error().empty()) << receiver.error();
    SendTo(receiver.port());
    c.select();
    ASSERT_EQ(pipra_->setEncodeConfig(&kSmallStream), 0);
    ASSERT_EQ(pipra_->startCapture(), 0);
    EXPECT_TRUE(
        receiver.WaitForColour(c.before.probeX, c.before.probeY, kRed, c.before.width, c.before.height, kFrameLimit))
        << receiver.lastFrame();
    c.change();
    EXPECT_EQ(pipra_->isCapturing(), 1);
    EXPECT_TRUE(
        receiver.WaitForColour(c.after.probeX, c.after.probeY, kRed, c.after.width, c.after.height, kFrameLimit))
        << receiver.lastFrame();
    EXPECT_EQ(pipra_->stopCapture(), 0);
  }
  EXPECT_EQ(notify_.errors, 0);
}

// The encoder takes a new bitrate while running: a picture of noise fills whatever rate it is allowed.
TEST_F(PipraVideoTest, BitrateChangeShowsInTheStreamRate) {
  NoisyWindow noise(xvfb_.display(), 320, 240);
  ASSERT_NE(noise.window, 0u);
  PacketCounter packets;
  SendTo(packets.port());
  PipraEncodeConfig config{15, 0, 0, 0 /* ultrafast */, 23, 4000, 1, 0, 0, 0};
  ASSERT_EQ(pipra_->selectWindow(int(noise.window)), 0);
  ASSERT_EQ(pipra_->setEncodeConfig(&config), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);
  packets.Measure(1000ms);  // the encoder settles
  const long high = packets.Measure(2000ms).bytes * 8 / 2;

  config.bitrate = 200;
  ASSERT_EQ(pipra_->changeEncodeConfig(&config), 0);
  packets.Measure(1000ms);  // what was queued at the old rate drains
  const long low = packets.Measure(2000ms).bytes * 8 / 2;
  EXPECT_EQ(pipra_->isCapturing(), 1);
  EXPECT_GT(high, 1'000'000) << "bits per second at 4000 kbit/s";
  EXPECT_LT(low, 600'000) << "bits per second at 200 kbit/s";
  EXPECT_GT(high, 5 * low);
}

// The video channel's payload type is the negotiated one: 96, or 123 for the second codec.
TEST_F(PipraVideoTest, PacketsCarryTheNegotiatedPayloadType) {
  EXPECT_EQ(pipra_->setVideoPayloadType(37), -1) << "outside the dynamic range";
  EXPECT_EQ(pipra_->setVideoPayloadType(128), -1);
  for (const int payloadType : {123, 96}) {
    SCOPED_TRACE(payloadType);
    PacketCounter packets;
    SendTo(packets.port());
    ASSERT_EQ(pipra_->setVideoPayloadType(payloadType), 0);
    ASSERT_EQ(pipra_->startCapture(), 0);
    const Traffic traffic = packets.Measure(1500ms);
    EXPECT_GT(traffic.packets, 0);
    EXPECT_EQ(traffic.payloadTypes, std::set<int>{payloadType});
    EXPECT_EQ(pipra_->stopCapture(), 0);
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

std::mutex tracedMutex;
std::vector<std::pair<unsigned, std::string>> traced;
void CaptureTrace(unsigned level, const char* fmt, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, args);
  std::lock_guard lock(tracedMutex);
  traced.emplace_back(level, text);
}

// GLib's and GStreamer's own messages go to the trace log, never to the host's terminal.
TEST_F(PipraVideoTest, GlibMessagesGoToTheTraceLog) {
  PacketCounter packets;
  SendTo(packets.port());
  ASSERT_EQ(pipra_->startCapture(), 0);  // GStreamer is set up by now
  set_pipra_tracefun(CaptureTrace);
  testing::internal::CaptureStderr();
  g_warning("a plugin complains %d", 7);
  g_log_structured("GStreamer", G_LOG_LEVEL_CRITICAL, "MESSAGE", "assertion %s failed", "x != NULL");
  const std::string terminal = testing::internal::GetCapturedStderr();
  set_pipra_tracefun(nullptr);
  EXPECT_EQ("", terminal);
  std::lock_guard lock(tracedMutex);
  EXPECT_NE(std::find(traced.begin(), traced.end(), std::pair<unsigned, std::string>{3, "a plugin complains 7"}),
            traced.end());
  EXPECT_NE(std::find(traced.begin(), traced.end(),
                      std::pair<unsigned, std::string>{2, "GStreamer: assertion x != NULL failed"}),
            traced.end());
  EXPECT_EQ(pipra_->stopCapture(), 0);
}

TEST_F(PipraVideoTest, StartNeedsAReceiver) {
  EXPECT_EQ(pipra_->startCapture(), -1);  // no address yet
  EXPECT_EQ(pipra_->isCapturing(), 0);
  LoopbackSocket notListening(SOCK_STREAM);
  ASSERT_EQ(pipra_->startTcpMedia("127.0.0.1", notListening.port(), 10, 11), 0);
  EXPECT_EQ(pipra_->startCapture(), -1);
  EXPECT_EQ(pipra_->isCapturing(), 0);
}

// A receiver that hangs up its TCP connection ends the run, which the host hears.
TEST_F(PipraVideoTest, ReceiverClosingTcpIsAPipelineError) {
  LoopbackSocket listener(SOCK_STREAM);
  ASSERT_EQ(listen(listener.fd(), 1), 0);
  SendTo(listener.port(), Transport::Tcp);
  ASSERT_EQ(pipra_->startCapture(), 0);
  const int connection = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(connection, 0);
  pollfd p{connection, POLLIN, 0};
  char buffer[1024];
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_GT(recv(connection, buffer, sizeof buffer, 0), 0);
  close(connection);
  const auto deadline = Clock::now() + kFrameLimit;
  while (notify_.errors == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(notify_.errors, 1);
  EXPECT_EQ(pipra_->isCapturing(), 0);
}

// The server drops a window's capture records with the window: ending the capture afterwards must not end the
// process through Xlib's fatal error handler.
TEST_F(PipraVideoTest, CapturedWindowDestroyed) {
  PacketCounter packets;
  SendTo(packets.port());
  const Window window = MapWindow(10, 10, 160, 120, kRedPixel);
  ASSERT_EQ(pipra_->selectWindow(int(window)), 0);
  ASSERT_EQ(pipra_->startCapture(), 0);
  EXPECT_GT(packets.Count(1000ms), 0);
  XDestroyWindow(client_, window);
  XSync(client_, False);
  const auto deadline = Clock::now() + kFrameLimit;
  while (notify_.windowsLost == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(notify_.windowsLost, 1);
  EXPECT_EQ(pipra_->stopCapture(), 0);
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

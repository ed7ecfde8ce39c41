// libPipra.so at 1920x1080, 30 fps on a private Xvfb against a bare GStreamer ximagesrc -> x264enc -> fakesink
// pipeline with the same encoder settings, measured in the same run. Latency: from a change drawn on the screen
// to the first frame carrying it leaving the pipeline (sent on loopback for Pipra, handed to the sink for the bare
// one); it includes the wait for the next capture, alike in both. CPU: the process's CPU time per frame. The median
// latency of many changes, the two pipelines taking turns.
#include <gst/gst.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "casting/platform/pipra/pipra.h"
#include "casting/testing/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr auto kPeriod = 10s;
// The two pipelines take turns, kRounds times each, and their changes are pooled: 60 changes apiece, so that the
// wait for the next capture (0 to 33 ms) averages out, and a busy moment of the shared cores falls on both.
constexpr int kRounds = 3;
constexpr auto kFlipEvery = 500ms;
constexpr size_t kChangedFrame = 20000;  // bytes: a frame of fresh noise; an unchanged screen encodes to little
constexpr PipraEncodeConfig kConfig{30, 0, 0, 1 /* superfast */, 23, 4000, 10, 0, 0, 0};
constexpr const char* kBare =
    "ximagesrc use-damage=false ! video/x-raw,framerate=30/1 ! queue leaky=2 max-size-buffers=2 max-size-bytes=0 "
    "max-size-time=0 ! videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=superfast "
    "bitrate=4000 key-int-max=300 ! fakesink name=sink sync=false signal-handoffs=true";

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Frames as they leave a pipeline, and the moments the screen changed.
class Timeline {
 public:
  void Frame(size_t bytes) {
    std::lock_guard lock(mutex_);
    frames_.push_back({Clock::now(), bytes});
  }
  void Changed() {
    std::lock_guard lock(mutex_);
    changes_.push_back(Clock::now());
  }
  size_t frames() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  // Milliseconds from each change to the first large frame after it.
  std::vector<double> Latencies() {
    std::lock_guard lock(mutex_);
    std::vector<double> ms;
    for (const auto changed : changes_) {
      for (const auto& f : frames_) {
        if (f.at > changed && f.bytes >= kChangedFrame) {
          ms.push_back(std::chrono::duration<double, std::milli>(f.at - changed).count());
          break;
        }
      }
    }
    return ms;
  }

 private:
  struct Sent {
    Clock::time_point at;
    size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Sent> frames_;
  std::vector<Clock::time_point> changes_;
};

// A full-screen window that shows a new picture of noise every kFlipEvery and stays still in between.
class Flipper {
 public:
  Flipper(const std::string& display, Timeline& timeline) : display_(XOpenDisplay(display.c_str())) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
    thread_ = std::thread([this, &timeline] { Run(timeline); });
  }
  ~Flipper() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void Run(Timeline& timeline) {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, 0), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), kWidth, kHeight, 32, 0);
    std::minstd_rand random(7);
    while (!stop_) {
      for (uint32_t& pixel : pixels) pixel = random();
      XPutImage(display_, window_, DefaultGC(display_, 0), image, 0, 0, 0, 0, kWidth, kHeight);
      XSync(display_, False);
      timeline.Changed();
      std::this_thread::sleep_for(kFlipEvery);
    }
    image->data = nullptr;
    XDestroyImage(image);
  }

  Display* display_;
  Window window_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// RTP frames arriving at a loopback port: the packets up to one with the marker bit make a frame.
class RtpFrames {
 public:
  explicit RtpFrames(Timeline& timeline) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    const int buffer = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    thread_ = std::thread([this, &timeline] { Run(timeline); });
  }
  ~RtpFrames() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run(Timeline& timeline) {
    unsigned char packet[65536];
    size_t frame = 0;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(fd_, packet, sizeof packet, 0);
      if (n < 12) continue;
      frame += size_t(n) - 12;
      if (packet[1] & 0x80) {  // marker: the frame's last packet
        timeline.Frame(frame);
        frame = 0;
      }
    }
  }

  int fd_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Figures {
  std::vector<double> latenciesMs;
  double cpuSeconds = 0;
  size_t frames = 0;

  void Add(const Figures& round) {
    latenciesMs.insert(latenciesMs.end(), round.latenciesMs.begin(), round.latenciesMs.end());
    cpuSeconds += round.cpuSeconds;
    frames += round.frames;
  }
  double MedianLatencyMs() const {
    if (latenciesMs.empty()) return -1;
    std::vector<double> sorted = latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  double CpuMsPerFrame() const { return frames ? cpuSeconds * 1000 / double(frames) : -1; }
};

Figures Measure(const std::string& display, Timeline& timeline) {
  Flipper flipper(display, timeline);
  const double cpu = CpuSeconds();
  const size_t before = timeline.frames();
  std::this_thread::sleep_for(kPeriod);
  Figures f;
  f.frames = timeline.frames() - before;
  f.cpuSeconds = CpuSeconds() - cpu;
  f.latenciesMs = timeline.Latencies();
  return f;
}

Figures Bare(const std::string& display) {
  Timeline timeline;
  GstElement* pipeline = gst_parse_launch(kBare, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
                     static_cast<Timeline*>(data)->Frame(gst_buffer_get_size(buffer));
                   }),
                   &timeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::this_thread::sleep_for(1s);  // the encoder settles
  Figures f = Measure(display, timeline);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return f;
}

Figures ThroughPipra(const std::string& display) {
  Timeline timeline;
  RtpFrames frames(timeline);
  PipraIntf* pipra = createPipra(OvraTranUdpFt, "/tmp", "");
  pipra->setEncodeConfig(&kConfig);
  pipra->startUdpMedia("127.0.0.1", frames.port(), 9, 9, 4000, 0, 0);
  if (pipra->startCapture() != 0) {
    std::fprintf(stderr, "libPipra.so did not start\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(1s);
  Figures f = Measure(display, timeline);
  delete pipra;
  return f;
}

}  // namespace

int main() {
  casting_testing::XvfbServer xvfb(kWidth, kHeight);
  if (xvfb.display().empty()) {
    std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().c_str());
    return 1;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("PULSE_SERVER", "unix:/nonexistent", 1);  // the picture alone: no sound server takes part
  gst_init(nullptr, nullptr);
  Figures bare, pipra;
  for (int round = 0; round < kRounds; ++round) {
    bare.Add(Bare(xvfb.display()));
    pipra.Add(ThroughPipra(xvfb.display()));
  }
  std::printf("%dx%d at 30 fps, x264 superfast zero-latency 4000 kbit/s, %d rounds of %lld s each\n", kWidth, kHeight,
              kRounds, static_cast<long long>(kPeriod.count()));
  std::printf("bare capture -> encode -> fakesink: latency %7.1f ms, CPU %6.2f ms/frame (%zu changes, %zu frames)\n",
              bare.MedianLatencyMs(), bare.CpuMsPerFrame(), bare.latenciesMs.size(), bare.frames);
  std::printf("libPipra.so to a UDP port:         latency %7.1f ms, CPU %6.2f ms/frame (%zu changes, %zu frames)\n",
              pipra.MedianLatencyMs(), pipra.CpuMsPerFrame(), pipra.latenciesMs.size(), pipra.frames);
  std::printf("ratio Pipra / bare: latency %.2fx, CPU per frame %.2fx\n",
              pipra.MedianLatencyMs() / bare.MedianLatencyMs(), pipra.CpuMsPerFrame() / bare.CpuMsPerFrame());
  return 0;
}

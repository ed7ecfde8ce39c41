// ovra-receive at 1920x1080, 30 fps against a bare GStreamer udpsrc -> jitter buffer -> H.264 decode -> ximagesink
// pipeline (gst-launch-1.0) fed by the same sender, measured in the same run. Glass to glass: from a change drawn
// on the sender's Xvfb to the receiver's Xvfb showing it (read back every 2 ms). CPU: the receiving process's CPU
// time per second of cast, as a share of one core.
#include <sys/types.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "casting/testing/child_process.h"
#include "casting/testing/xvfb_server.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;
using casting_testing::ChildProcess;
using namespace std::chrono_literals;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr auto kPeriod = 8s;
constexpr auto kFlipEvery = 400ms;
constexpr unsigned long kColours[2] = {0xc00000, 0x0000c0};

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

// The sender's screen: one window turning from one colour to the other every kFlipEvery.
class Flipper {
 public:
  explicit Flipper(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0, kColours[0]);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~Flipper() { XCloseDisplay(display_); }
  // Shows the other colour; the moment it is on the screen.
  Clock::time_point Flip() {
    colour_ ^= 1;
    XSetWindowBackground(display_, window_, kColours[colour_]);
    XClearWindow(display_, window_);
    XSync(display_, False);
    return Clock::now();
  }
  int colour() const { return colour_; }

 private:
  Display* display_;
  Window window_ = 0;
  int colour_ = 0;
};

// Which of the two colours the receiver's screen shows at its middle-left, or -1.
int Shown(Display* display) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 200, kHeight / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const int red = pixel >> 16 & 0xff, blue = pixel & 0xff;
  return red > 120 && blue < 80 ? 0 : blue > 120 && red < 80 ? 1 : -1;
}

struct Figures {
  double latencyMs = -1;
  double cpu = -1;  // of one core
};

// Flips the sender's screen for kPeriod while `receiver` shows the cast; the median delay and the CPU share.
Figures Measure(const std::string& senderDisplay, const std::string& receiverDisplay, pid_t receiver) {
  Flipper flipper(senderDisplay);
  Display* shown = XOpenDisplay(receiverDisplay.c_str());
  std::this_thread::sleep_for(3s);  // the first key frame and the window settle
  std::vector<double> delays;
  const double cpuBefore = CpuSeconds(receiver);
  const auto start = Clock::now();
  while (Clock::now() - start < kPeriod) {
    const auto changed = flipper.Flip();
    while (Clock::now() - changed < kFlipEvery) {
      if (Shown(shown) == flipper.colour()) {
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_until(changed + kFlipEvery);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Figures figures;
  figures.cpu = (CpuSeconds(receiver) - cpuBefore) / seconds;
  XCloseDisplay(shown);
  if (!delays.empty()) {
    std::sort(delays.begin(), delays.end());
    figures.latencyMs = delays[delays.size() / 2];
  }
  std::printf("  %zu of %d changes seen\n", delays.size(), int(kPeriod / kFlipEvery));
  return figures;
}

std::vector<std::string> On(const std::string& display, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"env", "DISPLAY=" + display});
  return argv;
}

std::vector<std::string> Cast(int port) {
  return {OVRA_SEND, "cast",      "127.0.0.1:" + std::to_string(port),
          "--pin",   "1234",      "--udp",
          "--size",  "1920x1080", "--fps",
          "30",      "--kbps",    "4000"};
}

}  // namespace

int main() {
  casting_testing::XvfbServer sender(kWidth, kHeight), receiverScreen(kWidth, kHeight);
  if (!sender.error().empty() || !receiverScreen.error().empty()) {
    std::fprintf(stderr, "Xvfb: %s%s\n", sender.error().c_str(), receiverScreen.error().c_str());
    return 1;
  }
  char folder[] = "/tmp/bench-receive-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_CONFIG_HOME", folder, 1);
  const std::string out = folder;

  // ovra-receive, full screen.
  Figures receive;
  {
    constexpr int kPort = 18288;
    ChildProcess receiver(
        On(receiverScreen.display(), {OVRA_RECEIVE, "--pin", "1234", "--port", std::to_string(kPort), "--no-input"}),
        out + "/receiver");
    if (!receiver.WaitForOutput("PIN", 10s)) return std::fprintf(stderr, "%s", receiver.output().c_str()), 1;
    ChildProcess cast(On(sender.display(), Cast(kPort)), out + "/sender");
    if (!receiver.WaitForOutput("video 1920x1080", 20s))
      return std::fprintf(stderr, "%s", receiver.output().c_str()), 1;
    std::printf("ovra-receive\n");
    receive = Measure(sender.display(), receiverScreen.display(), receiver.pid());
  }
  // The bare pipeline, at the same size, with the same jitter buffer; a fake receiver answers the sender's control.
  Figures bare;
  {
    const std::string port = "18290";
    ChildProcess pipeline(On(receiverScreen.display(),
                             {"gst-launch-1.0",
                              "-q",
                              "udpsrc",
                              "port=" + port,
                              "caps=application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=96",
                              "!",
                              "rtpjitterbuffer",
                              "latency=60",
                              "!",
                              "rtph264depay",
                              "!",
                              "avdec_h264",
                              "!",
                              "videoconvert",
                              "!",
                              "videoscale",
                              "!",
                              "video/x-raw,width=1920,height=1080",
                              "!",
                              "ximagesink",
                              "sync=false"}),
                          out + "/bare");
    fake_receiver::Options options;
    options.transport = fake_receiver::Transport::Udp;
    options.vport = std::stoi(port);
    fake_receiver::FakeReceiver control(options);
    ChildProcess cast(On(sender.display(), Cast(control.port())), out + "/sender-bare");
    if (!cast.WaitForOutput("mirroring", 20s)) return std::fprintf(stderr, "%s", cast.output().c_str()), 1;
    std::printf("bare decode and display pipeline\n");
    bare = Measure(sender.display(), receiverScreen.display(), pipeline.pid());
  }
  std::string remove = "rm -rf " + out;
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "%s is left behind\n", out.c_str());

  std::printf("glass to glass (median): ovra-receive %.0f ms, bare %.0f ms, ratio %.2f\n", receive.latencyMs,
              bare.latencyMs, receive.latencyMs / bare.latencyMs);
  std::printf("receiver CPU: ovra-receive %.0f%% of a core, bare %.0f%%, ratio %.2f\n", receive.cpu * 100,
              bare.cpu * 100, receive.cpu / bare.cpu);
  return 0;
}

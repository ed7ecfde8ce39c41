// ovra-receive: its command line and UDP transactions as tables, and the program itself with ovra-send on two
// private Xvfb displays: the sender's desktop shows in the receiver's window over TCP and UDP, either side's end
// ends both, a wrong PIN and a second sender are refused, the sound plays on the receiver's PulseAudio, the
// sender's requests and the window's size reach each other, the p key pauses the sender, a click moves the sender's
// pointer, peers that break the protocol are refused or dropped, and the receiver's DNS-SD announcement is what
// `ovra-send discover` lists.
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "casting/testing/avahi_network.h"
#include "casting/testing/child_process.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/x_observer.h"
#include "tools/ovra_receive/command_line.h"
#include "tools/ovra_receive/udp_transactions.h"

// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ovra_receive {
namespace {

using casting_testing::ChildProcess;
using namespace std::chrono_literals;
using Kind = CommandLine::Kind;

TEST(OvraReceiveCommandLine, BadArgumentsAreNamed) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--pin"}, "option --pin needs a value"},
      {{"--pin", "12a4"}, "invalid --pin: 1 to 16 digits"},
      {{"--pin", "12345678901234567"}, "invalid --pin: 1 to 16 digits"},
      {{"--port", "0"}, "invalid --port \"0\": 1 to 65535"},
      {{"--port", "65536"}, "invalid --port \"65536\": 1 to 65535"},
      {{"--port", "-1"}, "invalid --port \"-1\": 1 to 65535"},
      {{"--name", ""}, "invalid --name: 1 to 63 bytes without control characters"},
      {{"--name", "a\nb"}, "invalid --name: 1 to 63 bytes without control characters"},
      {{"--name", std::string(64, 'n')}, "invalid --name: 1 to 63 bytes without control characters"},
      {{"--window", "640"}, "invalid --window \"640\": WIDTHxHEIGHT from 64x64 to 7680x4320"},
      {{"--window", "10x10"}, "invalid --window \"10x10\": WIDTHxHEIGHT from 64x64 to 7680x4320"},
      {{"--input"}, "unknown option \"--input\""},
      {{"den"}, "unexpected argument \"den\""},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(Kind::Invalid, line.kind);
    EXPECT_EQ(error, line.error);
  }
}

TEST(OvraReceiveCommandLine, OptionsAndDefaults) {
  const CommandLine line =
      ParseCommandLine({"--pin", "0042", "--port", "9000", "--name", "Den", "--window", "1280x720", "--no-input"});
  ASSERT_EQ(Kind::Run, line.kind) << line.error;
  EXPECT_EQ("0042", line.options.pin) << "a PIN is text: its leading zeros stay";
  EXPECT_EQ(9000, line.options.port);
  EXPECT_EQ("Den", line.options.name);
  EXPECT_EQ(1280, line.options.width);
  EXPECT_EQ(720, line.options.height);
  EXPECT_FALSE(line.options.input);
  const CommandLine plain = ParseCommandLine({});
  ASSERT_EQ(Kind::Run, plain.kind);
  EXPECT_EQ(8188, plain.options.port);
  EXPECT_EQ(0, plain.options.width) << "full screen unless asked";
  EXPECT_TRUE(plain.options.input);
  EXPECT_EQ(Kind::Help, ParseCommandLine({"--port", "1", "--help"}).kind);
}

// A repeated request is answered from the store and not handled again; the receiver's own request goes out
// twice a tick for three ticks unless answered; records are forgotten after ten seconds.
TEST(OvraReceiveUdpTransactions, RepeatsAndResends) {
  std::vector<std::string> sent;
  UdpTransactions store([&sent](const std::string& bytes) { sent.push_back(bytes); });
  const auto t0 = UdpTransactions::Clock::now();
  EXPECT_TRUE(store.TakeRequest(3, t0));
  EXPECT_FALSE(store.TakeRequest(3, t0)) << "a repeat before the answer is dropped";
  EXPECT_TRUE(sent.empty());
  store.AnswerSent(3, "answer-3");
  EXPECT_FALSE(store.TakeRequest(3, t0));
  EXPECT_EQ(std::vector<std::string>{"answer-3"}, sent) << "a repeat after the answer gets it again";

  sent.clear();
  store.RequestSent(3, "ours-3", t0);  // the receiver's number 3 is not the sender's
  store.RequestSent(4, "ours-4", t0);
  EXPECT_TRUE(store.AnswerArrived(4));
  EXPECT_FALSE(store.AnswerArrived(4)) << "a repeated answer";
  EXPECT_FALSE(store.AnswerArrived(9)) << "an answer to nothing";
  for (int tick = 1; tick <= 5; ++tick) store.Tick(t0 + std::chrono::seconds(tick));
  EXPECT_EQ(std::vector<std::string>(6, "ours-3"), sent);
  store.Tick(t0 + 10s);
  EXPECT_TRUE(store.TakeRequest(3, t0 + 10s)) << "forgotten after ten seconds";
}

constexpr unsigned long kSenderColour = 0xc83232;  // the window on the sender's desktop: (200, 50, 50)
constexpr int kTolerance = 60;                     // H.264 at a low bitrate shifts flat colours a little

// A port free for both TCP and UDP just now.
int FreePort() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int tcp = socket(AF_INET, SOCK_STREAM, 0), udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &size);
    const bool both = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(tcp);
    close(udp);
    if (both) return ntohs(address.sin_port);
  }
  return 0;
}

// An X client of the test's own on one display.
struct XConnection {
  explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  ~XConnection() {
    if (display != nullptr) XCloseDisplay(display);
  }
  Display* display;
};

// The colour of the receiver's screen at (x, y), as (r, g, b).
std::array<int, 3> PixelAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {-1, -1, -1};
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<int>(pixel >> 16 & 0xff), static_cast<int>(pixel >> 8 & 0xff), static_cast<int>(pixel & 0xff)};
}

bool Near(const std::array<int, 3>& pixel, unsigned long colour) {
  return std::abs(pixel[0] - static_cast<int>(colour >> 16 & 0xff)) <= kTolerance &&
         std::abs(pixel[1] - static_cast<int>(colour >> 8 & 0xff)) <= kTolerance &&
         std::abs(pixel[2] - static_cast<int>(colour & 0xff)) <= kTolerance;
}

// The sender's desktop (1920 x 1080, with a window of one colour over all of it) and the receiver's screen
// (1280 x 720, so the picture is scaled down by exactly a third), each with its own Xvfb and PulseAudio.
class OvraReceiveProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    receiverDesktop_ = new casting_testing::DesktopServers(1280, 720);
    senderDesktop_ = new casting_testing::DesktopServers(1920, 1080);
    senderX_ = new XConnection(senderDesktop_->xvfb().display());
    if (senderX_->display == nullptr) return;
    Display* d = senderX_->display;
    senderWindow_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1920, 1080, 0, 0, kSenderColour);
    XMapRaised(d, senderWindow_);
    XSync(d, False);
  }
  static void PaintSenderWindow(unsigned long colour) {
    XSetWindowBackground(senderX_->display, senderWindow_, colour);
    XClearWindow(senderX_->display, senderWindow_);
    XSync(senderX_->display, False);
  }
  static void TearDownTestSuite() {
    delete senderX_;
    delete senderDesktop_;
    delete receiverDesktop_;
  }
  void SetUp() override {
    ASSERT_EQ("", receiverDesktop_->error());
    ASSERT_EQ("", senderDesktop_->error());
    ASSERT_NE(nullptr, senderX_->display);
    char pattern[] = "/tmp/ovra-receive-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);  // the sender's log folder
    port_ = FreePort();
    ASSERT_NE(0, port_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  static std::vector<std::string> On(casting_testing::DesktopServers& desktop, std::vector<std::string> argv) {
    std::vector<std::string> full{"env", "DISPLAY=" + desktop.xvfb().display(),
                                  "PULSE_SERVER=" + desktop.pulse().server()};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  }
  std::unique_ptr<ChildProcess> Receive(std::vector<std::string> extra = {"--no-input"}) {
    std::vector<std::string> argv{OVRA_RECEIVE, "--pin", "1234", "--port", std::to_string(port_), "--name", "Den"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto receiver = std::make_unique<ChildProcess>(On(*receiverDesktop_, argv), (root_ / "receiver").string());
    EXPECT_TRUE(receiver->WaitForOutput("PIN 1234", 10s)) << receiver->output();
    return receiver;
  }
  std::unique_ptr<ChildProcess> Cast(std::vector<std::string> extra = {}, const std::string& output = "sender") {
    std::vector<std::string> argv{OVRA_SEND, "cast", "127.0.0.1:" + std::to_string(port_), "--pin", "1234"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(On(*senderDesktop_, argv), (root_ / output).string());
  }
  // Waits until the receiver's screen shows `colour` at (x, y); the last pixel seen otherwise.
  std::string WaitForSenderColour(int x, int y, std::chrono::milliseconds limit, unsigned long colour = kSenderColour) {
    XConnection receiverX(receiverDesktop_->xvfb().display());
    if (receiverX.display == nullptr) return "no connection to the receiver's display";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<int, 3> pixel{};
    while (std::chrono::steady_clock::now() < deadline) {
      pixel = PixelAt(receiverX.display, x, y);
      if (Near(pixel, colour)) return "";
      std::this_thread::sleep_for(100ms);
    }
    return "(" + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]) + ")";
  }

  static casting_testing::DesktopServers* receiverDesktop_;
  static casting_testing::DesktopServers* senderDesktop_;
  static XConnection* senderX_;
  static unsigned long senderWindow_;
  std::filesystem::path root_;
  int port_ = 0;
};
casting_testing::DesktopServers* OvraReceiveProgram::receiverDesktop_ = nullptr;
casting_testing::DesktopServers* OvraReceiveProgram::senderDesktop_ = nullptr;
XConnection* OvraReceiveProgram::senderX_ = nullptr;
unsigned long OvraReceiveProgram::senderWindow_ = 0;

// The picture arrives over either transport; the sender's Ctrl+C is a hang-up the receiver reports with 2, and
// the receiver's Ctrl+C one the sender reports with 2 while the receiver's own end is 0.
TEST_F(OvraReceiveProgram, ShowsTheCastAndEitherSidesEndEndsBoth) {
  struct Case {
    bool udp;
    bool receiverEnds;
  };
  for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.udp ? "UDP, " : "TCP, ") + (c.receiverEnds ? "the receiver ends" : "the sender ends"));
    auto receiver = Receive();
    auto sender = Cast(c.udp ? std::vector<std::string>{"--udp"} : std::vector<std::string>{});
    ASSERT_TRUE(sender->WaitForOutput("mirroring", 20s)) << sender->output() << receiver->output();
    // Video over UDP when the control runs over UDP: the sender's transport bits decide it.
    EXPECT_TRUE(receiver->WaitForOutput(c.udp ? "video over UDP" : "video over TCP", 5s)) << receiver->output();
    // Off the centre, where the sender's pointer is drawn into the picture.
    const std::string seen = WaitForSenderColour(320, 180, 15s);
    EXPECT_EQ("", seen) << receiver->output();
    EXPECT_TRUE(receiver->WaitForOutput("video 1920x1080", 5s)) << receiver->output();

    kill((c.receiverEnds ? receiver : sender)->pid(), SIGINT);
    ChildProcess& ended = c.receiverEnds ? *receiver : *sender;
    ChildProcess& other = c.receiverEnds ? *sender : *receiver;
    EXPECT_EQ(0, ended.Wait(15s)) << ended.output();
    if (c.receiverEnds) {
      EXPECT_NE(std::string::npos, receiver->output().find("call end 0")) << receiver->output();
      EXPECT_EQ(0, sender->Wait(15s)) << sender->output();
      EXPECT_NE(std::string::npos, sender->output().find("call end 2 (the receiver hung up)")) << sender->output();
    } else {
      EXPECT_TRUE(receiver->WaitForOutput("call end 2", 10s)) << receiver->output();
      EXPECT_EQ(-1, other.Wait(500ms)) << "the receiver waits for the next cast";
    }
    std::filesystem::remove(root_ / "receiver");
    std::filesystem::remove(root_ / "sender");
  }
}

// A wrong PIN is refused at login; so is a second sender while one casts, and the cast goes on.
TEST_F(OvraReceiveProgram, AWrongPinAndASecondSenderAreRefused) {
  auto receiver = Receive();
  {
    std::vector<std::string> argv{OVRA_SEND, "cast", "127.0.0.1:" + std::to_string(port_), "--pin", "4321"};
    ChildProcess wrong(On(*senderDesktop_, argv), (root_ / "wrong").string());
    EXPECT_EQ(2, wrong.Wait(20s)) << wrong.output();
    EXPECT_NE(std::string::npos, wrong.output().find("refused the login (-8)")) << wrong.output();
  }
  EXPECT_TRUE(receiver->WaitForOutput("refused: wrong PIN", 1s)) << receiver->output();
  auto first = Cast();
  ASSERT_TRUE(first->WaitForOutput("mirroring", 20s)) << first->output();
  auto second = Cast({"--udp"}, "second");
  EXPECT_EQ(2, second->Wait(20s)) << second->output();
  EXPECT_NE(std::string::npos, second->output().find("refused the login (16)")) << second->output();
  EXPECT_EQ("", WaitForSenderColour(100, 100, 15s)) << receiver->output();
  EXPECT_EQ(-1, first->Wait(100ms)) << first->output();
  EXPECT_EQ(std::string::npos, receiver->output().find("call end")) << receiver->output();
}

// A peer speaking the protocol by hand, on a socket connected to the receiver's control port.
class RawPeer {
 public:
  RawPeer(bool udp, int port) : udp_(udp), fd_(socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const Json::Value& message) { SendBytes(Json::FastWriter().write(message) + std::string(1, '\0')); }
  void SendBytes(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The next message of type `type` (others are skipped), or null after `limit`.
  Json::Value Receive(const std::string& type, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        Json::Value message;
        Json::Reader().parse(buffer_.substr(0, end), message);
        buffer_.erase(0, end + 1);
        if (message["msg"].asString() == type) return message;
        continue;
      }
      if (!Read(deadline)) break;
    }
    return Json::Value();
  }
  // TCP: the receiver closes the connection within `limit`.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Read(deadline) && closed_) return true;
    }
    return closed_;
  }

 private:
  bool Read(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    timeval wait{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>(left.count() % 1000 * 1000 + 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0 && !udp_) closed_ = true;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  bool udp_;
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

Json::Value Request(const char* type, int seq, const std::string& token = "") {
  Json::Value message(Json::objectValue);
  message["msg"] = type;
  message["seq"] = seq;
  if (type != std::string("login")) message["tokon"] = token;
  return message;
}

// The sound the sender's desktop plays comes out of the receiver's default sink.
TEST_F(OvraReceiveProgram, TheSendersSoundPlaysOnTheReceiver) {
  auto receiver = Receive();
  auto sender = Cast();
  ASSERT_TRUE(sender->WaitForOutput("mirroring", 20s)) << sender->output();
  const std::string sine = senderDesktop_->pulse().Pactl("load-module module-sine frequency=440");
  ASSERT_FALSE(sine.empty()) << "the sender's PulseAudio plays no tone";
  const auto peak = [this] {
    // One second of the receiver's speakers, 16-bit mono.
    const std::filesystem::path recording = root_ / "speakers.raw";
    ChildProcess parec(On(*receiverDesktop_, {"parec", "-d", "speakers.monitor", "--raw", "--format=s16le",
                                              "--channels=1", "--rate=48000"}),
                       recording.string());
    std::this_thread::sleep_for(1s);
    parec.Stop();
    const std::string samples = parec.output();
    int loudest = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      const int16_t sample =
          static_cast<int16_t>(static_cast<uint8_t>(samples[i]) | static_cast<uint8_t>(samples[i + 1]) << 8);
      loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    std::filesystem::remove(recording);
    return loudest;
  };
  int loudest = 0;
  for (int attempt = 0; attempt < 8 && loudest < 4000; ++attempt) loudest = peak();
  senderDesktop_->pulse().Pactl("unload-module " + sine.substr(0, sine.find('\n')));
  EXPECT_GE(loudest, 4000) << receiver->output();
  kill(sender->pid(), SIGINT);
  EXPECT_EQ(0, sender->Wait(15s)) << sender->output();
}

// Hostile and broken peers: a repeated login is answered again, a wrong token is refused with -8 and changes
// nothing, a sender whose heartbeats stop is hung up with -17, a TCP peer that sends no message end or nothing
// at all is dropped.
TEST_F(OvraReceiveProgram, PeersThatBreakTheProtocol) {
  auto receiver = Receive();
  {
    RawPeer peer(true, port_);
    ASSERT_TRUE(peer.connected());
    Json::Value login = Request("login", 0);
    login["user"] = "marlo";
    login["pass"] = "1234";
    login["ft"] = 1;
    peer.Send(login);
    const Json::Value first = peer.Receive("login_rsp");
    ASSERT_EQ(0, first["error"].asInt()) << first.toStyledString();
    EXPECT_EQ(1, first["ft"].asInt()) << "transactions on UDP when asked";
    peer.Send(login);
    EXPECT_EQ(first, peer.Receive("login_rsp")) << "a repeat gets the same answer";
    const std::string token = first["tokon"].asString();

    Json::Value setup = Request("setup", 1, token);
    setup["name"] = "raw";
    setup["pin"] = "1234";
    setup["vport"] = 30002;
    setup["aport"] = 30000;
    setup["device_type"] = 0;
    setup["vtran_type"] = 0;
    setup["hb_interval"] = 1;
    setup["hb_attemps"] = 2;
    peer.Send(setup);
    const Json::Value accepted = peer.Receive("setup_rsp");
    ASSERT_EQ(0, accepted["error"].asInt()) << accepted.toStyledString();
    EXPECT_NE(0, accepted["vport"].asInt());
    EXPECT_NE(0, accepted["aport"].asInt());

    Json::Value hangup = Request("hangup", 2, token + "x");
    hangup["session"] = accepted["session"];
    peer.Send(hangup);
    const Json::Value refused = peer.Receive("hangup_rsp");
    EXPECT_EQ(-8, refused["error"].asInt()) << refused.toStyledString();
    EXPECT_EQ(-1, refused["session"].asInt());

    // No heartbeat at all: 1 s x (2 + 1) after the setup the receiver hangs up.
    EXPECT_TRUE(receiver->WaitForOutput("call end -17", 10s)) << receiver->output();
    EXPECT_EQ(std::string::npos, receiver->output().find("call end 2")) << "the wrong token ended the call";
    EXPECT_EQ(token, peer.Receive("hangup")["tokon"].asString());
  }
  {
    RawPeer endless(false, port_);
    ASSERT_TRUE(endless.connected());
    endless.SendBytes(std::string(9000, '{'));
    EXPECT_TRUE(endless.ClosedWithin(5s)) << "a message without an end";
    RawPeer silent(false, port_);
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.ClosedWithin(15s)) << "a peer that never logs in";
  }
  EXPECT_EQ(-1, receiver->Wait(100ms)) << receiver->output();
}

// The sender's fullscreen requests size the window, and the window's new size reaches the sender as the picture
// size it encodes; a paused sender shows as a stalled stream until it resumes.
TEST_F(OvraReceiveProgram, TheSendersRequestsAndTheWindowsSize) {
  auto receiver = Receive();
  std::vector<std::string> argv{OVRA_SEND, "cast", "127.0.0.1:" + std::to_string(port_), "--pin", "1234"};
  ChildProcess sender(On(*senderDesktop_, argv), (root_ / "sender").string(), true);
  ASSERT_TRUE(sender.WaitForOutput("mirroring", 20s)) << sender.output();
  ASSERT_TRUE(receiver->WaitForOutput("video 1920x1080", 15s)) << receiver->output();
  const std::pair<std::string, std::string> steps[] = {
      {"w\n", "window 640x360: asking for 640x360"},  // windowed: half the receiver's screen
      {"", "video 640x360"},
      {"p\n", "video stalled"},
      {"r\n", "video flowing again"},
      {"f\n", "window 1280x720: asking for 1280x720"},
      {"", "video 1280x720"},
  };
  for (const auto& [input, event] : steps) {
    SCOPED_TRACE(event);
    if (!input.empty()) ASSERT_TRUE(sender.WriteInput(input));
    EXPECT_TRUE(receiver->WaitForOutput(event, 15s)) << receiver->output() << sender.output();
  }
  kill(sender.pid(), SIGINT);
  EXPECT_EQ(0, sender.Wait(15s)) << sender.output();
}

// The p key in the receiver's window pauses the sender: a change on its screen does not show until p again.
TEST_F(OvraReceiveProgram, ThePauseKeyPausesTheSender) {
  constexpr unsigned long kOtherColour = 0x3232c8;
  auto receiver = Receive();
  auto sender = Cast();
  ASSERT_TRUE(sender->WaitForOutput("mirroring", 20s)) << sender->output();
  ASSERT_EQ("", WaitForSenderColour(320, 180, 15s)) << receiver->output();
  XConnection receiverX(receiverDesktop_->xvfb().display());
  ASSERT_NE(nullptr, receiverX.display);
  const auto pressP = [&receiverX] {
    // Without a window manager the keyboard follows the pointer: it goes over the receiver's window first.
    XTestFakeMotionEvent(receiverX.display, -1, 640, 360, 0);
    const KeyCode p = XKeysymToKeycode(receiverX.display, XStringToKeysym("p"));
    XTestFakeKeyEvent(receiverX.display, p, True, 0);
    XTestFakeKeyEvent(receiverX.display, p, False, 0);
    XSync(receiverX.display, False);
  };
  pressP();
  ASSERT_TRUE(receiver->WaitForOutput("Z paused", 5s)) << receiver->output();
  std::this_thread::sleep_for(500ms);  // the update reaches the sender
  PaintSenderWindow(kOtherColour);
  EXPECT_NE("", WaitForSenderColour(320, 180, 3s, kOtherColour)) << "the change showed while paused";
  EXPECT_EQ(std::string::npos, receiver->output().find("video stalled")) << "a pause is no stall";
  pressP();
  EXPECT_TRUE(receiver->WaitForOutput("Z resumed", 5s)) << receiver->output();
  EXPECT_EQ("", WaitForSenderColour(320, 180, 10s, kOtherColour)) << receiver->output();
  PaintSenderWindow(kSenderColour);
  kill(sender->pid(), SIGINT);
  EXPECT_EQ(0, sender->Wait(15s)) << sender->output();
}

// A click in the receiver's window lands on the sender's desktop at the matching pixel: (400, 300) of the
// 1280 x 720 window is (600, 450) of the 1920 x 1080 picture.
TEST_F(OvraReceiveProgram, AClickInTheWindowMovesTheSendersPointer) {
  auto receiver = Receive({});
  auto sender = Cast({"--input"});
  ASSERT_TRUE(sender->WaitForOutput("input from the receiver on", 20s)) << sender->output();
  ASSERT_TRUE(receiver->WaitForOutput("input to the sender's desktop on", 10s)) << receiver->output();
  ASSERT_TRUE(receiver->WaitForOutput("video 1920x1080", 15s)) << receiver->output();
  XConnection receiverX(receiverDesktop_->xvfb().display());
  ASSERT_NE(nullptr, receiverX.display);
  casting_testing::XObserver senderPointer(senderDesktop_->xvfb().display());
  ASSERT_TRUE(senderPointer.ok());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (senderPointer.Pointer() != std::make_pair(600, 450) && std::chrono::steady_clock::now() < deadline) {
    XTestFakeMotionEvent(receiverX.display, -1, 400, 300, 0);
    XTestFakeButtonEvent(receiverX.display, 1, True, 0);
    XTestFakeButtonEvent(receiverX.display, 1, False, 0);
    XSync(receiverX.display, False);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(std::make_pair(600, 450), senderPointer.Pointer()) << receiver->output();
  kill(sender->pid(), SIGINT);
  EXPECT_EQ(0, sender->Wait(15s)) << sender->output();
}

// The announcement carries what discovery reads: `ovra-send discover` lists the receiver with its features.
TEST_F(OvraReceiveProgram, DiscoveryListsTheReceiver) {
  casting_testing::AvahiNetwork network;
  ASSERT_TRUE(network.error().empty()) << network.error();
  std::string listed, announced;
  int status = -1;
  ASSERT_TRUE(network.RunInNamespace([&] {
    auto receiver = Receive();
    announced = receiver->WaitForOutput("announced as", 15s) ? "" : receiver->output();
    ChildProcess discover({OVRA_SEND, "discover", "--json", "--seconds", "3"}, (root_ / "discover").string());
    status = discover.Wait(30s);
    listed = discover.output();
  })) << network.error();
  ASSERT_EQ("", announced);
  ASSERT_EQ(0, status) << listed;
  Json::Value list;
  ASSERT_TRUE(Json::Reader().parse(listed, list)) << listed;
  ASSERT_EQ(1u, list.size()) << listed;
  EXPECT_EQ(0u, list[0]["name"].asString().find("Den-")) << listed;
  EXPECT_NE(std::string::npos, list[0]["name"].asString().find("._ovra2._tcp.")) << listed;
  EXPECT_EQ(0x1f, list[0]["ft"].asInt()) << listed;
  EXPECT_EQ(60, list[0]["max_framerate"].asInt()) << listed;
}

}  // namespace
}  // namespace ovra_receive

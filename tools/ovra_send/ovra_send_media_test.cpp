// ovra-send against a receiver with real media sockets (a decoding video receiver on its video port, a private
// Xvfb and PulseAudio server): what the program says and its exit status follow what the receiver really gets. A
// cast that sends nothing fails after hanging up, a stream that stops ends the cast, an interrupt hangs up over
// either transport, and a refusal is a refusal whatever code the receiver answers with.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "casting/platform/pipra/testing/video_receiver.h"
#include "casting/testing/child_process.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/loopback_socket.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using casting_testing::ChildProcess;
using fake_receiver::FakeReceiver;
using pipra_testing::VideoReceiver;
using namespace std::chrono_literals;

constexpr auto kFirstFrame = 15s;  // a loaded two-core machine under a sanitizer encodes slowly at first
constexpr auto kHangupArrives = std::chrono::milliseconds(1000);

// The control side and, on the video port it announces, a receiver that decodes what arrives; video goes over
// TCP when the control does.
struct CastTarget {
  explicit CastTarget(bool udp, fake_receiver::Options options = {})
      : video(std::make_unique<VideoReceiver>(udp ? VideoReceiver::Transport::Udp : VideoReceiver::Transport::Tcp)) {
    options.transport = udp ? fake_receiver::Transport::Udp : fake_receiver::Transport::Tcp;
    options.vport = video->port();
    receiver = std::make_unique<FakeReceiver>(options);
  }
  std::unique_ptr<VideoReceiver> video;
  std::unique_ptr<FakeReceiver> receiver;
};

class OvraSendMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new casting_testing::DesktopServers(1280, 720); }
  static void TearDownTestSuite() { delete desktop_; }
  void SetUp() override {
    ASSERT_EQ("", desktop_->error());
    char pattern[] = "/tmp/ovra-send-media-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);  // the sender's log folder
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::unique_ptr<ChildProcess> Cast(const FakeReceiver& receiver, bool udp) {
    std::vector<std::string> argv{OVRA_SEND, "cast", "127.0.0.1:" + std::to_string(receiver.port()), "--pin", "1234"};
    if (udp) argv.push_back("--udp");
    std::filesystem::remove(root_ / "output");
    return std::make_unique<ChildProcess>(argv, (root_ / "output").string());
  }

  static casting_testing::DesktopServers* desktop_;
  std::filesystem::path root_;
};
casting_testing::DesktopServers* OvraSendMedia::desktop_ = nullptr;

// The cast really sends: a frame decodes at the receiver. Ctrl+C or a stop request then hangs up before the
// program ends.
TEST_F(OvraSendMedia, AnInterruptedCastSentVideoAndHangsUp) {
  for (const bool udp : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(udp ? "UDP " : "TCP ") + strsignal(signal));
      CastTarget target(udp);
      ASSERT_EQ("", target.video->error());
      auto program = Cast(*target.receiver, udp);
      ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
      EXPECT_TRUE(target.video->WaitForFrame(kFirstFrame)) << "no frame decoded\n" << program->output();
      kill(program->pid(), signal);
      EXPECT_EQ(0, program->Wait(15s)) << program->output();
      EXPECT_NE(std::string::npos, program->output().find("stopped")) << program->output();
      EXPECT_TRUE(target.receiver->waitForCount("hangup", 1, kHangupArrives)) << "no hangup reached the receiver\n"
                                                                              << program->output();
      // Only the program's own lines: time-stamped events, or its messages on standard error. The libraries'
      // notes and GLib's messages belong in the trace log.
      std::istringstream lines(program->output());
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("20", 0) == 0 || line.rfind("ovra-send: ", 0) == 0) << "a stray line: " << line;
      }
    }
  }
}

// A start that would send nothing is a failure the user sees: an event naming the cause, the hang-up, status 1.
TEST_F(OvraSendMedia, AStartThatSendsNothingFailsAfterHangingUp) {
  ovra::LoopbackSocket closed(SOCK_STREAM);  // bound, never listening: connections are refused
  struct Case {
    const char* name;
    std::optional<int> videoPort;  // in the receiver's answer; unset: its decoding receiver's
    bool display;
    std::string cause;
  } cases[] = {
      {"the video port refuses the connection", closed.port(), true,
       "video could not start: cannot connect to 127.0.0.1:" + std::to_string(closed.port())},
      {"the answer's video port is 0", 0, true, "video could not start: the receiver gave no video port"},
      {"no display", std::nullopt, false, "video could not start: no display to capture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CastTarget target(false);
    if (c.videoPort) {
      fake_receiver::Options options;
      options.vport = *c.videoPort;
      target.receiver = std::make_unique<FakeReceiver>(options);
    }
    const std::string display = getenv("DISPLAY");
    if (!c.display) unsetenv("DISPLAY");
    auto program = Cast(*target.receiver, false);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(1, program->Wait(20s)) << program->output();
    EXPECT_NE(std::string::npos, program->output().find("Z " + c.cause)) << program->output();
    EXPECT_EQ(std::string::npos, program->output().find("mirroring\n")) << program->output();
    EXPECT_TRUE(target.receiver->waitForCount("hangup", 1, kHangupArrives)) << "no hangup reached the receiver\n"
                                                                            << program->output();
  }
}

// The stream ending under a running cast ends the cast the same way: the cause, the hang-up, status 1.
TEST_F(OvraSendMedia, AStreamThatStopsEndsTheCast) {
  CastTarget target(false);
  auto program = Cast(*target.receiver, false);
  ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
  ASSERT_TRUE(target.video->WaitForFrame(kFirstFrame)) << program->output();
  target.video.reset();  // closes the video connection
  EXPECT_EQ(1, program->Wait(20s)) << program->output();
  EXPECT_NE(std::string::npos, program->output().find("call end -20 (video stopped: ")) << program->output();
  EXPECT_TRUE(target.receiver->waitForCount("hangup", 1, kHangupArrives)) << "no hangup reached the receiver\n"
                                                                          << program->output();
}

// The receiver's first media record cannot push the stream past the sender's own limit of 3840x2160.
TEST_F(OvraSendMedia, AnOversizedFirstMediaRecordIsNotEncoded) {
  fake_receiver::Options options;
  Json::Value media(Json::objectValue);
  media["framerate"] = 60;
  media["max_framerate"] = 60;
  media["bitrate"] = 2147483647;
  media["codec"] = 1;
  media["resolution"]["width"] = 7680;
  media["resolution"]["height"] = 4320;
  options.setup_media = media;
  CastTarget target(true, options);
  auto program = Cast(*target.receiver, true);
  ASSERT_TRUE(program->WaitForOutput("mirroring", 15s)) << program->output();
  const auto size = target.video->WaitForFrame(kFirstFrame);
  ASSERT_TRUE(size) << program->output();
  EXPECT_LE(size->first, 3840);
  EXPECT_LE(size->second, 2160);
  kill(program->pid(), SIGTERM);
  EXPECT_EQ(0, program->Wait(15s)) << program->output();
}

// A refusal is the receiver's answer whatever its code, including codes the sender uses for its own failures.
TEST_F(OvraSendMedia, EveryRefusalEndsWithStatus2) {
  for (const char* request : {"login", "setup"}) {
    for (const int code : {7, -6, -18, 3}) {
      SCOPED_TRACE(std::string(request) + " " + std::to_string(code));
      FakeReceiver receiver;
      receiver.setAnswer(request, fake_receiver::Answer::Error, code);
      auto program = Cast(receiver, false);
      EXPECT_EQ(2, program->Wait(20s)) << program->output();
      EXPECT_NE(std::string::npos, program->output().find("refused the login (" + std::to_string(code) + ")"))
          << program->output();
    }
  }
}

}  // namespace

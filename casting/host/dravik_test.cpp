// The casting host against a fake receiver on loopback, a private Xvfb and a private PulseAudio server, with the
// real pipeline behind a recording one: login, mirroring, the target going away, settings tables and mute.
// gtest before Xlib, whose macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include "casting/control/ctrl/ovra_client_ctx.h"
#include "casting/host/dravik.h"
#include "casting/host/testing/null_notify.h"
#include "casting/host/testing/recording_pipra.h"
#include "casting/platform/display/audio_devices.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/pulse_server.h"
#include "casting/testing/xvfb_server.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace dravik {
namespace {

using casting_testing::DesktopServers;
using casting_testing::Monitor;
using casting_testing::PulseServer;
using casting_testing::XvfbServer;
using dravik_testing::RecordingPipra;
using fake_receiver::FakeReceiver;
using fake_receiver::Transport;
using namespace std::chrono_literals;

constexpr auto kEventLimit = 10s;

// What the host is told, waited for by the tests.
class RecordingNotify final : public dravik_testing::NullNotify {
 public:
  void onCallEnd(int* result) override { Add(callEnds_, *result); }
  int onHeartbeatLost(int count) override {
    Add(heartbeatsLost_, count);
    return heartbeatLostAnswer;
  }
  void onTargetWindowLost() override { Add(windowsLost_, 1); }

  std::atomic<int> heartbeatLostAnswer{0};  // above 0 ends the call

  bool WaitForCallEnd(int code) {
    return WaitFor([&] { return Count(callEnds_, code) > 0; });
  }
  bool WaitForWindowLost() {
    return WaitFor([&] { return !windowsLost_.empty(); });
  }
  std::vector<int> CallEnds() {
    std::lock_guard lock(mutex_);
    return callEnds_;
  }
  std::vector<int> HeartbeatsLost() {
    std::lock_guard lock(mutex_);
    return heartbeatsLost_;
  }
  void ClearCallEnds() {
    std::lock_guard lock(mutex_);
    callEnds_.clear();
  }

 private:
  void Add(std::vector<int>& list, int value) {
    std::lock_guard lock(mutex_);
    list.push_back(value);
    changed_.notify_all();
  }
  static size_t Count(const std::vector<int>& list, int value) { return std::count(list.begin(), list.end(), value); }
  template <typename Condition>
  bool WaitFor(Condition condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kEventLimit, condition);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> callEnds_, windowsLost_, heartbeatsLost_;
};

// One Xvfb and one PulseAudio server for the suite; each test gets a host of its own.
class DravikTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new DesktopServers(3840, 1080);
    xvfb_ = &desktop_->xvfb();
    pulse_ = &desktop_->pulse();
  }
  static void TearDownTestSuite() { delete desktop_; }

  void SetUp() override {
    ASSERT_EQ("", desktop_->error());
    ovra::OvraClientCtx::instance().setLoopStartDelay(0ms);
  }
  void TearDown() override { host_.reset(); }

  Dravik& Create(bool weakNetFt = false) {
    const DravikPara para{&notify_, weakNetFt, "", "test-sender", "sender-1", 3840, 2160, nullptr, nullptr, nullptr};
    host_ = std::make_unique<Dravik>(para, "/tmp/", weakNetFt ? kWeakNetBits : kPlainNetBits,
                                     [this](OvraTranType type, const char* dir, const char* ext) {
                                       return pipra_ = new RecordingPipra(createPipra(type, dir, ext));
                                     });
    return *host_;
  }

  // A new host casting to `receiver` until the receiver hangs up (call end 2); the capture goes on.
  Dravik& CastUntilTheReceiverHangsUp(FakeReceiver& receiver, int hangupSequence) {
    Dravik& host = Create();
    EXPECT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234"));
    EXPECT_EQ(0, host.startMirror());
    receiver.sendHangup(hangupSequence, receiver.sessionToken(), receiver.options().session);
    EXPECT_TRUE(notify_.WaitForCallEnd(2));
    return host;
  }

  static DesktopServers* desktop_;
  static XvfbServer* xvfb_;
  static PulseServer* pulse_;
  RecordingNotify notify_;
  RecordingPipra* pipra_ = nullptr;  // owned by the host
  std::unique_ptr<Dravik> host_;
};
DesktopServers* DravikTest::desktop_ = nullptr;
XvfbServer* DravikTest::xvfb_ = nullptr;
PulseServer* DravikTest::pulse_ = nullptr;

Json::Value Media(int framerate, int bitrate, int width, int height, int codec = 1) {
  Json::Value media(Json::objectValue);
  media["framerate"] = framerate;
  media["max_framerate"] = 60;
  media["bitrate"] = bitrate;
  media["codec"] = codec;
  media["resolution"]["width"] = width;
  media["resolution"]["height"] = height;
  return media;
}

// A user scene whose first row covers 1280x720 with its own quantiser bounds.
constexpr char kUserScene[] = R"({"scene_name":"test","scene_id":7,"scene_encoder_config":[
  {"codec":1,"width":1920,"height":1080,"bitrate":2500,"framerate":25,"qmin":18,"qmax":40},
  {"codec":1,"width":3840,"height":2160,"min_width":1920,"min_height":1080,"bitrate":8000,"framerate":30}]})";

TEST_F(DravikTest, LoginMirrorAndTheReceiversHangupOverTcpAndUdp) {
  struct Case {
    const char* name;
    Transport transport;
    bool weakNetFt;
    int receiverFt;
    int offeredWidth, offeredBitrate;  // bit 4 of the receiver's bits lifts its size cap
    int codec, payloadType;            // the receiver's codec choice, and the video RTP payload type it means
  };
  const Case cases[] = {
      {"TCP, no fault tolerance", Transport::Tcp, false, 0, 1920, 2500, 1, 96},
      {"UDP with fault tolerance on both ends, second codec", Transport::Udp, true, kWeakNetBits, 3840, 8000, 2, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_receiver::Options options;
    options.transport = c.transport;
    options.v_tran_ft = 1;
    options.a_tran_ft = 2;
    options.setup_media = Media(30, 4000, 1280, 720, c.codec);
    FakeReceiver receiver(options);
    Dravik& host = Create(c.weakNetFt);
    ASSERT_EQ(0, host.SetEncodeSceneConf(kUserScene));
    ASSERT_EQ(0, host.setMachineMACAddr("00:1A:2b:3C:4d:5E"));
    const LoginPara limits{c.receiverFt, 1920, 1080};
    ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234", "living-room", "extra", &limits));

    // The offer: who we are, and the codec the scene gives the captured size within the receiver's limits.
    const auto setups = receiver.receivedOfType("setup");
    ASSERT_EQ(1u, setups.size());
    const Json::Value& setup = setups[0].json;
    EXPECT_EQ("00:1A:2b:3C:4d:5E", setup["mac"].asString());
    EXPECT_EQ("extra", setup["extinfo"].asString());
    EXPECT_EQ("living-room", setup["name"].asString());
    EXPECT_EQ(0, setup["cast_type"].asInt());
    ASSERT_EQ(1u, setup["video_codecs"].size()) << setup;
    EXPECT_EQ(c.offeredWidth, setup["video_codecs"][0]["resolution"]["width"].asInt()) << setup;
    EXPECT_EQ(1080, setup["video_codecs"][0]["resolution"]["height"].asInt()) << setup;
    EXPECT_EQ(c.offeredBitrate, setup["video_codecs"][0]["bitrate"].asInt()) << setup;

    ASSERT_EQ(0, host.startMirror());
    const bool videoTcp = c.transport == Transport::Tcp;
    EXPECT_EQ(std::vector<int>{videoTcp}, pipra_->transports());
    EXPECT_EQ(videoTcp, host.getTransType());
    const auto start = pipra_->mediaStart();
    ASSERT_TRUE(start);
    EXPECT_EQ(videoTcp, start->tcp);
    EXPECT_EQ("127.0.0.1", start->ip);
    EXPECT_EQ(options.vport, start->videoPort);
    EXPECT_EQ(options.aport, start->audioPort);
    EXPECT_EQ(options.mport, start->mousePort);
    EXPECT_EQ(c.payloadType, start->videoPayloadType);
    if (!videoTcp) {
      EXPECT_EQ(4000, start->videoBitrateKbps);
      EXPECT_EQ(1, start->videoFt);
      EXPECT_EQ(2, start->audioFt);
    }
    // The receiver's description, with the quantiser bounds of the user scene's row for its size.
    const auto config = pipra_->encodeConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(30, config->framerate);
    EXPECT_EQ(4000, config->bitrate);
    EXPECT_EQ(1280, config->width);
    EXPECT_EQ(720, config->height);
    EXPECT_EQ(18, config->qmin);
    EXPECT_EQ(40, config->qmax);
    EXPECT_TRUE(host.isMirroring());
    // A physical screen is cast (update 8), then the host asks for fullscreen (update 0).
    EXPECT_EQ(0, host.requestFullscreen());
    for (int ctrl : {8, 0}) {
      EXPECT_TRUE(receiver.waitFor([ctrl](const auto& all) {
        for (const auto& m : all) {
          if (m.type == "update" && m.json["ctrl"].asInt() == ctrl) return true;
        }
        return false;
      })) << ctrl;
    }

    receiver.sendHangup(900, receiver.sessionToken(), options.session);
    EXPECT_TRUE(notify_.WaitForCallEnd(2));
    EXPECT_EQ(0, host.stopMirror());
    EXPECT_FALSE(host.isMirroring());
    host_.reset();
  }
}

TEST_F(DravikTest, ANewerHostKeepsTheSenderWhenTheOlderOneGoes) {
  // The SDK creates the new host before it deletes the old one.
  Dravik& older = Create();
  RecordingNotify newerNotify;
  const DravikPara para{&newerNotify, false, "", "newer", "", 3840, 2160, nullptr, nullptr, nullptr};
  auto newer = std::make_unique<Dravik>(para, "/tmp/", kPlainNetBits, createPipra);
  (void)older;
  host_.reset();
  FakeReceiver receiver;
  EXPECT_EQ(0, newer->login("127.0.0.1", receiver.port(), "1234"));
  receiver.sendHangup(901, receiver.sessionToken(), receiver.options().session);
  EXPECT_TRUE(newerNotify.WaitForCallEnd(2)) << "the newer host's handlers hear the session";
  EXPECT_TRUE(notify_.CallEnds().empty());
}

TEST_F(DravikTest, ANewerHostCanLogInOnceTheOlderOneGoesWithItsSession) {
  FakeReceiver older;
  ASSERT_EQ(0, Create().login("127.0.0.1", older.port(), "1234"));
  older.sendHangup(902, older.sessionToken(), older.options().session);
  EXPECT_TRUE(notify_.WaitForCallEnd(2));
  RecordingNotify newerNotify;
  const DravikPara para{&newerNotify, false, "", "newer", "", 3840, 2160, nullptr, nullptr, nullptr};
  auto newer = std::make_unique<Dravik>(para, "/tmp/", kPlainNetBits, createPipra);
  host_.reset();
  FakeReceiver receiver;
  EXPECT_EQ(0, newer->login("127.0.0.1", receiver.port(), "1234")) << "the older host's session is not in the way";
}

// On loopback the refusal often ends the attempt before the session's creation has returned; either way the
// receiver's code is the answer, heard once.
TEST_F(DravikTest, ARefusedLoginAnswersTheReceiversCodeOnce) {
  Dravik& host = Create();
  FakeReceiver receiver;
  receiver.setAnswer("login", fake_receiver::Answer::Error, 7);
  constexpr size_t kAttempts = 50;
  for (size_t attempt = 1; attempt <= kAttempts; ++attempt) {
    ASSERT_EQ(7, host.login("127.0.0.1", receiver.port(), "1234")) << "attempt " << attempt;
  }
  const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
  while (notify_.CallEnds().size() < kAttempts && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);  // a second report of any attempt would come now
  EXPECT_EQ(std::vector<int>(kAttempts, 7), notify_.CallEnds());
}

TEST_F(DravikTest, LoginFailuresReachTheHost) {
  Dravik& host = Create();
  {
    FakeReceiver receiver;
    EXPECT_EQ(kNullPin, host.login("127.0.0.1", receiver.port(), nullptr));
    EXPECT_FALSE(receiver.waitForPeer(300ms)) << "no session for a null PIN";
    EXPECT_TRUE(notify_.CallEnds().empty());
  }
  EXPECT_EQ(-1, host.requestFullscreen()) << "no session to ask";
  EXPECT_EQ(kNoSessionCreated, host.login(nullptr, 8000, "1234"));
  EXPECT_EQ(std::vector<int>{kNoSessionCreated}, notify_.CallEnds());
  {
    // A receiver that never answers the login: the session layer's connect time-out ends the wait.
    FakeReceiver receiver;
    receiver.setAnswer("login", fake_receiver::Answer::Silent);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(kConnectionLost, host.login("127.0.0.1", receiver.port(), "1234"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, Dravik::kLoginWaitLimit);
    EXPECT_TRUE(notify_.WaitForCallEnd(kConnectionLost));
  }
}

TEST_F(DravikTest, TheReceiversMediaUpdateIsCheckedAgainstTheLocalLimits) {
  FakeReceiver receiver;
  Dravik& host = Create();  // encodes at most 3840 x 2160
  ASSERT_EQ(0, host.SetEncodeSceneConf(kUserScene));
  ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234"));
  struct Case {
    const char* name;
    std::optional<Json::Value> media;
    int errorCode;
  };
  const Case cases[] = {
      {"61 fps before any size", Media(61, 3000, 9999, 9999), 1},
      {"both too large", Media(30, 3000, 3841, 2161), 4},
      {"too wide", Media(30, 3000, 3841, 1080), 5},
      {"too high", Media(30, 3000, 1280, 2161), 6},
      {"no description", std::nullopt, 7},
      {"accepted", Media(25, 3000, 1280, 720), 0},
  };
  int seq = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.sendUpdateMedia(++seq, receiver.sessionToken(), receiver.options().session, c.media);
    ASSERT_TRUE(receiver.waitForCount("update_media_rsp", static_cast<size_t>(seq - 700)));
    EXPECT_EQ(c.errorCode, receiver.receivedOfType("update_media_rsp").back().json["error_code"].asInt());
    EXPECT_EQ(c.errorCode == 0, pipra_->changedConfig().has_value()) << "the encoder changes only when accepted";
  }
  const PipraEncodeConfig changed = *pipra_->changedConfig();
  EXPECT_EQ(25, changed.framerate);
  EXPECT_EQ(3000, changed.bitrate);
  EXPECT_EQ(1280, changed.width);
  EXPECT_EQ(720, changed.height);
  EXPECT_EQ(18, changed.qmin);  // the user scene's row for 1280 x 720
  EXPECT_EQ(40, changed.qmax);
}

// The receiver's first media record, in its answer to the offer, is checked as its updates are: one
// past the encoder's limits leaves the sender's own settings in force.
TEST_F(DravikTest, TheReceiversFirstMediaRecordIsCheckedAgainstTheLocalLimits) {
  struct Case {
    const char* name;
    Json::Value media;
    bool taken;
  };
  const Case cases[] = {
      {"8K, 60 fps, the largest bitrate", Media(60, 2147483647, 7680, 4320), false},
      {"61 fps", Media(61, 3000, 1280, 720), false},
      {"within the limits", Media(25, 3000, 1280, 720), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_receiver::Options options;
    options.setup_media = c.media;
    FakeReceiver receiver(options);
    Dravik& host = Create();  // encodes at most 3840 x 2160
    ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234"));
    ASSERT_EQ(0, host.startMirror());
    const auto config = pipra_->encodeConfig();
    ASSERT_TRUE(config);
    if (c.taken) {
      EXPECT_EQ(1280, config->width);
      EXPECT_EQ(25, config->framerate);
    } else {
      EXPECT_LE(config->width, 3840);
      EXPECT_LE(config->height, 2160);
      EXPECT_LE(config->framerate, 60);
      EXPECT_NE(config->bitrate, 2147483647);
      EXPECT_NE(config->framerate, 61);
    }
    EXPECT_EQ(0, host.stopMirror());
    host_.reset();
  }
}

TEST_F(DravikTest, TheHostsAnswerToLostHeartbeatsEndsTheCall) {
  FakeReceiver receiver;
  receiver.setAnswer("heart_beat", fake_receiver::Answer::Silent);
  Dravik& host = Create();
  host.setHeartbeatPara(1, 15, 1);  // ask the host from the second missed tick on
  notify_.heartbeatLostAnswer = 1;
  const LoginPara heartbeats{kPlainNetBits, 1920, 1080};  // bit 4: the receiver takes heartbeats
  ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234", "", "", &heartbeats));
  EXPECT_TRUE(notify_.WaitForCallEnd(-17)) << "heartbeats lost, ended at the host's word";
  EXPECT_EQ(1u, notify_.HeartbeatsLost().size());
  host.setHeartbeatPara(-1, -1, -1);  // the stack's defaults for the tests after this one
}

// A start whose capture fails would send nothing: the receiver is hung up on and the host hears the cause.
TEST_F(DravikTest, ACaptureThatCannotStartFailsTheStartAndHangsUp) {
  FakeReceiver receiver;
  Dravik& host = Create();
  ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234"));
  pipra_->FailStarts("no display to capture");
  EXPECT_EQ(E_MEDIA_NOT_STARTED, host.startMirror());
  EXPECT_TRUE(notify_.WaitForCallEnd(E_MEDIA_NOT_STARTED));
  EXPECT_TRUE(receiver.waitForCount("hangup", 1));
  EXPECT_FALSE(host.isMirroring());
  DravikLastEnd end{};
  ASSERT_EQ(0, host.lastEnd(&end));
  EXPECT_EQ(E_MEDIA_NOT_STARTED, end.code);
  EXPECT_EQ(0, end.byReceiver);
  EXPECT_STREQ("video could not start: no display to capture", end.text);
}

TEST_F(DravikTest, PipelineErrorsReachTheHostAndMinus20EndsCaptureAndSession) {
  for (int code : {-5, -20}) {
    SCOPED_TRACE(code);
    FakeReceiver receiver;
    Dravik& host = Create();
    ASSERT_EQ(0, host.login("127.0.0.1", receiver.port(), "1234"));
    ASSERT_EQ(0, host.startMirror());
    host.onPipelineError(&code);
    EXPECT_TRUE(notify_.WaitForCallEnd(code));
    EXPECT_EQ(code != -20, pipra_->isCapturing() != 0);
    EXPECT_EQ(code == -20 ? -1 : 0, host.requestFullscreen()) << "the session is gone on -20 only";
    host_.reset();
  }
}

// The receiver hung up, then closed the video connection: the run still sending fails. The call has ended
// already, with 2; the capture stops and nothing else is said.
TEST_F(DravikTest, ARunThatFailsAfterTheReceiverHungUpEndsNothingMore) {
  FakeReceiver receiver;
  Dravik& host = CastUntilTheReceiverHangsUp(receiver, 904);
  ASSERT_FALSE(HasFailure());
  int code = -20;
  host.onPipelineError(&code);
  EXPECT_EQ(std::vector<int>{2}, notify_.CallEnds());
  EXPECT_EQ(0, pipra_->isCapturing());
  DravikLastEnd end{};
  ASSERT_EQ(0, host.lastEnd(&end));
  EXPECT_EQ(2, end.code) << "the receiver's hang-up stays the call's end";
}

// The receiver that hung up has closed the video connection: the run still sending fails as the next login
// replaces it, while the login stops it or just after its own end made the login find nothing to stop. That
// failure ends nothing more, and the next session's handlers must not hear it.
TEST_F(DravikTest, ARunThatFailsAsTheNextLoginReplacesItEndsNothingMore) {
  using LateFailure = dravik_testing::RecordingPipra::LateFailure;
  for (LateFailure when : {LateFailure::kDuringStop, LateFailure::kAfterAsked}) {
    SCOPED_TRACE(static_cast<int>(when));
    FakeReceiver first;
    Dravik& host = CastUntilTheReceiverHangsUp(first, 903);
    ASSERT_FALSE(HasFailure());
    pipra_->FailLate(when);
    FakeReceiver second;
    ASSERT_EQ(0, host.login("127.0.0.1", second.port(), "1234"));
    EXPECT_EQ(std::vector<int>{2}, notify_.CallEnds());
    EXPECT_EQ(0, host.requestFullscreen()) << "the new session goes on";
    host_.reset();
    notify_.ClearCallEnds();
  }
}

TEST_F(DravikTest, ALostTargetWindowEndsTheStart) {
  Display* display = XOpenDisplay(xvfb_->display().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(display, window, "cast me");
  XMapWindow(display, window);
  XSync(display, False);

  Dravik& host = Create();
  EXPECT_EQ(0, host.startMirror()) << "no target window: nothing to lose";
  EXPECT_EQ(0, host.stopMirror());
  ASSERT_EQ(0, host.selectWindow(static_cast<int>(window)));
  XDestroyWindow(display, window);
  XSync(display, False);
  ASSERT_TRUE(notify_.WaitForWindowLost());
  EXPECT_EQ(-1, host.startMirror());
  EXPECT_EQ(std::vector<int>{E_TARGET_WINDOW_NOT_EXIST}, notify_.CallEnds());
  EXPECT_FALSE(host.isMirroring());

  ASSERT_EQ(0, host.setScreen(-1));
  EXPECT_EQ(0, host.startMirror()) << "the whole desktop is cast again";
  EXPECT_EQ(1u, notify_.CallEnds().size());
  XCloseDisplay(display);
}

TEST_F(DravikTest, SetMirrorModeTable) {
  Dravik& host = Create();
  struct Step {
    int mode;
    int result;
    int width, height;  // of the configuration the pipeline holds afterwards
  };
  const Step steps[] = {
      {0, 0, 0, 0},         {1, 0, 1920, 1080},  // fixed resolution fills the unset size
      {2, -1, 1920, 1080},                       // refused: the pipeline is not told
      {-1, -1, 1920, 1080}, {0, 0, 1920, 1080},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    const int before = pipra_->encodeConfigCount();
    EXPECT_EQ(step.result, host.setMirrorMode(step.mode));
    EXPECT_EQ(before + (step.result == 0 ? 1 : 0), pipra_->encodeConfigCount());
    const auto config = pipra_->encodeConfig();
    ASSERT_TRUE(config);
    if (step.result == 0) {
      EXPECT_EQ(step.mode, config->mirrorMode);
    }
    EXPECT_EQ(step.width, config->width);
    EXPECT_EQ(step.height, config->height);
    EXPECT_EQ(15, config->framerate);
    EXPECT_EQ(2000, config->bitrate);
  }
}

TEST_F(DravikTest, TransportSwitchEndsOnAllTcp) {
  Dravik& host = Create(true);
  EXPECT_EQ(0, host.switchTransMode(0));
  EXPECT_EQ((std::vector<int>{0, 1}), pipra_->transports());
  EXPECT_EQ(1, host.getTransType());
}

TEST_F(DravikTest, MacAddressAndCustomInfoTables) {
  Dravik& host = Create();
  const struct {
    const char* text;
    int result;
  } macs[] = {
      {"00:1A:2b:3C:4d:5E", 0},  {"00-1A-2B-3C-4D-5E", 0}, {"001A2B3C4D5E", -2},       {":0:1A:2B:3C:4D:5E", -2},
      {"-00-1A-2B-3C-4D-5", -2}, {"00:1A:2B:3C:4D", -2},   {"00:1A:2B:3C:4D:5E:", -2}, {"00:1G:2B:3C:4D:5E", -2},
      {"00,1A,2B,3C,4D,5E", -2}, {"00:1A,2B,3C,4D,5E", 0}, {"00:1A:2B:3C:4D:5E ", -2}, {nullptr, -1},
  };
  for (const auto& mac : macs) {
    SCOPED_TRACE(mac.text ? mac.text : "null");
    EXPECT_EQ(mac.result, host.setMachineMACAddr(mac.text));
  }
  const std::string longest(256, 'i'), tooLong(257, 'i');
  const struct {
    const char* text;
    int result;
  } infos[] = {{"", 0}, {longest.c_str(), 0}, {tooLong.c_str(), -2}, {nullptr, -1}};
  for (const auto& info : infos) {
    SCOPED_TRACE(info.text ? strlen(info.text) : 0);
    EXPECT_EQ(info.result, host.setCustomInfo(info.text));
  }
}

TEST_F(DravikTest, ASecondMonitorRemovedWhileMirroringEndsTheCallOnce) {
  ASSERT_TRUE(xvfb_->SetMonitors({{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}}))
      << xvfb_->error();
  Dravik& host = Create();
  ASSERT_EQ(2, host.screenCount());
  ASSERT_EQ(0, host.startMirror());
  ASSERT_TRUE(host.isMirroring());

  ASSERT_TRUE(xvfb_->RemoveMonitor("RIGHT")) << xvfb_->error();
  EXPECT_TRUE(notify_.WaitForCallEnd(E_TARGET_WINDOW_NOT_EXIST));
  EXPECT_EQ(0, host.onDisplayChange());  // the host asking again finds one screen already known
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(std::vector<int>{E_TARGET_WINDOW_NOT_EXIST}, notify_.CallEnds());
  EXPECT_GE(pipra_->displayChanges(), 1);
  host_.reset();
  ASSERT_TRUE(xvfb_->SetMonitors({{"LEFT", 0, 0, 3840, 1080, true}})) << xvfb_->error();
}

TEST_F(DravikTest, MuteIsReadBackFromTheServer) {
  Dravik& host = Create();
  for (bool mute : {true, false, true}) {
    SCOPED_TRACE(mute);
    EXPECT_EQ(0, host.setRenderDeviceVolumeMute(mute));
    EXPECT_EQ(mute ? "Mute: yes\n" : "Mute: no\n", pulse_->Pactl("get-sink-mute @DEFAULT_SINK@"));
  }
  EXPECT_EQ(0, host.setRenderDeviceVolumeMute(false));
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
  EXPECT_EQ(platform::mute_result::NoServer, host.setRenderDeviceVolumeMute(true));
  setenv("PULSE_SERVER", pulse_->server().c_str(), 1);
}

}  // namespace
}  // namespace dravik

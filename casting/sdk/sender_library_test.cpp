// The shared library as a C host sees it: its export table, and a session with a fake receiver on loopback
// (with a private Xvfb and PulseAudio server) whose events arrive on the right entries of the host's table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_receiver.h"
#include "ovra_sender.h"
#include "testing/exported_symbols.h"
#include "testing/desktop_servers.h"

namespace {

using fake_receiver::FakeReceiver;
using namespace std::chrono_literals;

TEST(SenderLibrary, ExportsExactlyTheCFunctions) {
  const std::set<std::string> expected = {
      "OvraCreateDravikIntfEx", "OvraCreateDravikIntf", "OvraDestoryDravikIntf", "OvraChangeVideoCodecParam",
      "OvraChangeVideoCodecParamEx", "OvraCloseReverse", "OvraEnableWeakNetworkFt", "OvraExitFullscreen",
      "OvraRequestFullscreen", "OvraGetWindowList", "OvraInitReverse", "OvraLogin", "OvraMicphoneCount",
      "OvraMicphoneName", "OvraOnDisplayChange", "OvraOpenReverse", "OvraPauseMedia", "OvraResumeMedia",
      "OvraProbe", "OvraRegisterToReceiver", "OvraScreenCount", "OvraSetScreen", "OvraSelectMicphone",
      "OvraSelectWindow", "OvraSetCustomInfo", "OvraSetDeviceName", "OvraSetMachineMACAddr",
      "OvraSetEncodeSceneConfig", "OvraSetLocalPlayDeviceMute", "OvraSetLocalWeakNetworkFt", "OvraSetMirrorMode",
      "OvraSetTestCtrlLostDen", "OvraSetTestMediaAudioLostDen", "OvraSetTestMediaVideoLostDen", "OvraStartMirror",
      "OvraStopMirror", "OvraStartServerDetecting", "OvraStopServerDetecting", "OvraSwitchTransMode",
      "OvraasyncWindowList", "OvraNewMonitor", "OvraDelMonitor", "OvraEchoTest", "OvraDetectIsOsSupported",
      "OvraQueryDriverVersion", "OvraForceExtendMonitor", "OvraForceRestoreMonitor", "OvraInstallDriver",
      "OvraUnInstallDriver", "OvraEnableDriver", "OvraDisableDriver",
  };
  ASSERT_EQ(51u, expected.size());
  const auto exported = casting_testing::ExportedSymbols(SENDER_LIBRARY);
  ASSERT_TRUE(exported) << "nm could not read " << SENDER_LIBRARY;
  EXPECT_EQ(expected, *exported);
}

// The events each table has received, as "entry value", guarded: they come from the library's threads.
class Events {
 public:
  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  bool WaitFor(const std::string& event, std::chrono::seconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return Contains(event); });
  }
  bool Has(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Contains(event);
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  bool Contains(const std::string& event) const {
    for (const auto& e : events_) {
      if (e == event) return true;
    }
    return false;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Two hosts' tables: C callbacks carry no context, so each table has its own functions.
template <int N>
struct Table {
  static Events& events() {
    static Events e;
    return e;
  }
  static void ServerDetected(const void*) { events().Add("0"); }
  static void CallEnd(int code) { events().Add("1 " + std::to_string(code)); }
  static void SessionNotify(int value) { events().Add("2 " + std::to_string(value)); }
  static void ScreenLock(int locked) { events().Add("3 " + std::to_string(locked)); }
  static void WindowList(intptr_t, int* count) { events().Add("4 " + std::to_string(*count)); }
  static int HeartbeatLost(int) {
    events().Add("5");
    return 0;
  }
  static void HeartbeatRecovered() { events().Add("6"); }
  static constexpr OvraCallbacks kCallbacks{ServerDetected, CallEnd,       SessionNotify,      ScreenLock,
                                            WindowList,     HeartbeatLost, HeartbeatRecovered, nullptr};
};

class SenderSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new casting_testing::DesktopServers(1920, 1080); }
  static void TearDownTestSuite() { delete desktop_; }
  void SetUp() override {
    ASSERT_EQ("", desktop_->error());
    logDir_ = std::filesystem::temp_directory_path() / ("sdk-test-" + std::to_string(getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(logDir_); }

  OvraHandle Create(const OvraCallbacks* callbacks, int heartbeatInterval = 2) {
    OvraCreatePara para{};
    para.callbacks = callbacks;
    para.logDir = logDir_.c_str();
    para.deviceName = "sdk-test";
    para.heartbeatInterval = heartbeatInterval;
    para.heartbeatLostWarn = 1;
    para.heartbeatLostMax = 15;
    return OvraCreateDravikIntfEx(&para);
  }

  static casting_testing::DesktopServers* desktop_;
  std::filesystem::path logDir_;
};
casting_testing::DesktopServers* SenderSession::desktop_ = nullptr;

TEST_F(SenderSession, LoginMirrorAndHangupReachTheTableOfTheLatestSender) {
  // Created twice: only the second sender lives, and only its table hears the session.
  ASSERT_NE(nullptr, Create(&Table<1>::kCallbacks));
  OvraHandle handle = Create(&Table<2>::kCallbacks);
  ASSERT_NE(nullptr, handle);

  FakeReceiver receiver;
  const int limits[] = {0, 1};
  ASSERT_EQ(0, OvraLogin(handle, "127.0.0.1", receiver.port(), "1234", "sdk-test", "", limits));
  const auto setups = receiver.receivedOfType("setup");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ(1280, setups[0].json["video_codecs"][0]["resolution"]["width"].asInt())
      << "level 1 caps the offer at 1280 x 720: " << setups[0].json;
  ASSERT_EQ(0, OvraStartMirror(handle));

  const std::string token = receiver.sessionToken();
  const int session = receiver.options().session;
  receiver.sendNotify(900, token, session, 1);
  EXPECT_TRUE(Table<2>::events().WaitFor("2 1"));
  receiver.sendHangup(901, token, session);
  EXPECT_TRUE(Table<2>::events().WaitFor("1 2")) << "the receiver's hang-up ends the call with code 2";
  EXPECT_EQ(0, OvraStopMirror(handle));
  EXPECT_TRUE(Table<1>::events().All().empty()) << "the first sender is gone with its table";
}

TEST_F(SenderSession, HeartbeatsLostAndRecoveredReachTheirEntries) {
  OvraHandle handle = Create(&Table<3>::kCallbacks, 1);
  ASSERT_NE(nullptr, handle);
  FakeReceiver receiver;
  receiver.setAnswer("heart_beat", fake_receiver::Answer::Silent);
  const int limits[] = {0x13, 0};  // bit 4: the receiver takes heartbeats
  ASSERT_EQ(0, OvraLogin(handle, "127.0.0.1", receiver.port(), "1234", "sdk-test", "", limits));
  EXPECT_TRUE(Table<3>::events().WaitFor("5"));
  receiver.setAnswer("heart_beat", fake_receiver::Answer::Normal);
  EXPECT_TRUE(Table<3>::events().WaitFor("6"));
  receiver.sendHangup(902, receiver.sessionToken(), receiver.options().session);
  EXPECT_TRUE(Table<3>::events().WaitFor("1 2"));
}

}  // namespace

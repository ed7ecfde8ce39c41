// The shared library as a C host sees it: its export table, and sessions of a host written in C with a fake
// receiver on loopback (with a private Xvfb and PulseAudio server) whose events arrive on the right entries of
// the host's table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "casting/sdk/testing/c_host.h"
#include "casting/testing/desktop_servers.h"
#include "casting/testing/exported_symbols.h"
#include "ovra_sender.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using fake_receiver::FakeReceiver;

// Compares whole sets, so a symbol that leaks out of the library fails the test just as a missing
// function does. A new C function has to be added to this list and to the count below.
TEST(SenderLibrary, ExportsExactlyTheCFunctions) {
  const std::set<std::string> expected = {
      "OvraCreateDravikIntfEx", "OvraCreateDravikIntf", "OvraDestoryDravikIntf", "OvraChangeVideoCodecParam",
      "OvraChangeVideoCodecParamEx", "OvraCloseReverse", "OvraEnableWeakNetworkFt", "OvraExitFullscreen",
      "OvraRequestFullscreen", "OvraGetWindowList", "OvraInitReverse", "OvraLogin", "OvraMicphoneCount",
      "OvraMicphoneName", "OvraOnDisplayChange", "OvraOpenReverse", "OvraPauseMedia", "OvraResumeMedia",
      "OvraProbe", "OvraRegisterToReceiver", "OvraScreenCount", "OvraSetScreen", "OvraSelectMicphone",
      "OvraSelectWindow", "OvraSetCustomInfo", "OvraSetDeviceName", "OvraSetMachineMACAddr",
      "OvraSetEncodeSceneConfig", "OvraSetLocalPlayDeviceMute", "OvraSetLocalWeakNetworkFt", "OvraSetMirrorMode",
      "OvraSetTestCtrlLostDen", "OvraSetTestMediaAudioLostDen", "OvraSetTestMediaVideoLostDen", "OvraStartMirror", "OvraGetLastEnd",
      "OvraStopMirror", "OvraStartServerDetecting", "OvraStopServerDetecting", "OvraSwitchTransMode",
      "OvraasyncWindowList", "OvraNewMonitor", "OvraDelMonitor", "OvraEchoTest", "OvraDetectIsOsSupported",
      "OvraQueryDriverVersion", "OvraForceExtendMonitor", "OvraForceRestoreMonitor", "OvraInstallDriver",
      "OvraUnInstallDriver", "OvraEnableDriver", "OvraDisableDriver",
  };
  // A set swallows duplicates, so a name entered twice in place of another would go unnoticed
  // without the count.
  ASSERT_EQ(52u, expected.size());
  const auto exported = casting_testing::ExportedSymbols(SENDER_LIBRARY);
  ASSERT_TRUE(exported) << "nm could not read " << SENDER_LIBRARY;
  EXPECT_EQ(expected, *exported);
}

// The host side is C (testing/c_host.c): tables 0..3, each recording "entry value" events.
class SenderSession : public ::testing::Test {
 protected:
  // The desktop is started once and shared by the tests of this suite; SetUp checks its error
  // before each of them.
  static void SetUpTestSuite() { desktop_ = new casting_testing::DesktopServers(1920, 1080); }
  static void TearDownTestSuite() { delete desktop_; }
  void SetUp() override {
    ASSERT_EQ("", desktop_->error());
    // The process id keeps test processes that run at the same time out of each other's directory.
    logDir_ = std::filesystem::temp_directory_path() / ("sdk-test-" + std::to_string(getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(logDir_); }

  OvraHandle Create(int table, int heartbeatInterval = 2) {
    return c_host_create(table, logDir_.c_str(), heartbeatInterval);
  }
  // Waits up to ten seconds. Events are never cleared from a table, so one recorded earlier
  // satisfies the wait at once; that is why the tests here use different tables.
  static bool Heard(int table, const char* event) { return c_host_wait_for(table, event, 10000) == 1; }

  static casting_testing::DesktopServers* desktop_;
  std::filesystem::path logDir_;
};
// A static data member that is not inline needs this one definition outside the class.
casting_testing::DesktopServers* SenderSession::desktop_ = nullptr;

TEST_F(SenderSession, LoginMirrorAndHangupReachTheTableOfTheLatestSender) {
  // Created twice: only the second sender lives, and only its table hears the session.
  ASSERT_NE(nullptr, Create(1));
  OvraHandle handle = Create(2);
  ASSERT_NE(nullptr, handle);

  fake_receiver::Options options;
  options.video_sink = true;  // all over TCP: the video too
  FakeReceiver receiver(options);
  // Value 0 and level 1; the level limits the offered picture to 1280 x 720, which the setup
  // message must show.
  const int limits[] = {0, 1};
  ASSERT_EQ(0, OvraLogin(handle, "127.0.0.1", receiver.port(), "1234", "sdk-test", "", limits));
  const auto setups = receiver.receivedOfType("setup");
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ(1280, setups[0].json["video_codecs"][0]["resolution"]["width"].asInt())
      << "level 1 caps the offer at 1280 x 720: " << setups[0].json;
  ASSERT_EQ(0, OvraStartMirror(handle));

  const std::string token = receiver.sessionToken();
  const int session = receiver.options().session;
  // The last argument is the value that arrives at entry 2, heard below as "2 1".
  receiver.sendNotify(900, token, session, 1);
  EXPECT_TRUE(Heard(2, "2 1"));
  receiver.sendHangup(901, token, session);
  EXPECT_TRUE(Heard(2, "1 2")) << "the receiver's hang-up ends the call with code 2";
  EXPECT_EQ(0, OvraStopMirror(handle));
  // Checked last, when the session's events have already arrived on table 2, so a stray one on
  // table 1 would have had time to show.
  EXPECT_EQ(0, c_host_event_count(1)) << "the first sender is gone with its table";
}

TEST_F(SenderSession, HeartbeatsLostAndRecoveredReachTheirEntries) {
  // An interval of 1 instead of the default 2 makes the lost heartbeat show sooner; the C host
  // warns at a count of 1.
  OvraHandle handle = Create(3, 1);
  ASSERT_NE(nullptr, handle);
  FakeReceiver receiver;
  // Silenced before login, so the session's first heartbeats already go unanswered.
  receiver.setAnswer("heart_beat", fake_receiver::Answer::Silent);
  // 0x13 is 16 + 2 + 1, so bit 4 is set.
  const int limits[] = {0x13, 0};  // bit 4: the receiver takes heartbeats
  ASSERT_EQ(0, OvraLogin(handle, "127.0.0.1", receiver.port(), "1234", "sdk-test", "", limits));
  // The C host records this entry without its count, so "5" matches however many were lost.
  EXPECT_TRUE(Heard(3, "5"));
  receiver.setAnswer("heart_beat", fake_receiver::Answer::Normal);
  EXPECT_TRUE(Heard(3, "6"));
  receiver.sendHangup(902, receiver.sessionToken(), receiver.options().session);
  EXPECT_TRUE(Heard(3, "1 2"));
}

}  // namespace

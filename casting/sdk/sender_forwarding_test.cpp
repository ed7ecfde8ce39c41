// The C functions against a recording sender and monitor driver: what each one forwards, refuses and answers,
// and how creation replaces the one sender.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "casting/sdk/tesk_cm.h"
#include "casting/sdk/testing/recording_dravik.h"
#include "ovra_sender.h"

namespace {

using sdk_testing::CallLog;
using sdk_testing::kForwardedResult;
using sdk_testing::LiveSenders;
using Calls = std::vector<std::string>;

// Which table entries were raised, as "entry value".
Calls raised;
// The record pointer is ignored, so a test may pass null; the entry is logged by its number alone,
// which is its position in the table.
void ServerDetected(const void*) { raised.push_back("0"); }
void CallEnd(int code) { raised.push_back("1 " + std::to_string(code)); }
void SessionNotify(int value) { raised.push_back("2 " + std::to_string(value)); }
void ScreenLock(int locked) { raised.push_back("3 " + std::to_string(locked)); }
// Reads through the count without a check, so a notification that reaches this entry must carry a
// valid pointer.
void WindowList(intptr_t, int* count) { raised.push_back("4 " + std::to_string(*count)); }
// Answers 0 up to three lost heartbeats and 1 from four on. A test can then tell an answer passed
// back through the bridge from the bridge's own default of 0.
int HeartbeatLost(int lost) {
  raised.push_back("5 " + std::to_string(lost));
  return lost > 3;
}
void HeartbeatRecovered() { raised.push_back("6"); }
void TargetWindowLost() { raised.push_back("7"); }
// Each argument is appended as a C string, so null is not allowed here.
void Reverse(const char* ip, const char* ip2, const char* name, const char* pin) {
  raised.push_back(std::string("reverse ") + ip + " " + ip2 + " " + name + " " + pin);
}

// The initialisers are positional and must follow the field order of OvraCallbacks; the numbers
// logged above count in that same order. The bridge keeps a pointer to this table rather than a
// copy, so it lives at namespace scope and outlasts the senders that report through it.
constexpr OvraCallbacks kCallbacks{ServerDetected, CallEnd,       SessionNotify,      ScreenLock,
                                   WindowList,     HeartbeatLost, HeartbeatRecovered, TargetWindowLost};
constexpr OvraReverseCallbacks kReverse{Reverse};

// Fills a record that creation accepts. Fields not set here stay zero, so macAddr and customInfo
// are null and creation skips their two setters unless a test fills them in.
OvraCreatePara Para(const char* deviceName) {
  OvraCreatePara para{};
  para.callbacks = &kCallbacks;
  para.logDir = "/tmp/logs";
  para.deviceName = deviceName;
  // Three different numbers, so swapped arguments show up. The record names the warning limit
  // before the maximum, but the sender takes interval, maximum, warning: 3, 4, 20 here is logged
  // as "setHeartbeatPara 3 20 4".
  para.heartbeatInterval = 3;
  para.heartbeatLostWarn = 4;
  para.heartbeatLostMax = 20;
  para.reverseCallbacks = &kReverse;
  return para;
}

class SenderForwarding : public ::testing::Test {
 protected:
  // Creation logs its own calls, and the sender it replaces may raise a last entry while it is
  // deleted. Both logs are therefore cleared after creation, not before, so that a test body
  // starts from empty ones.
  void SetUp() override {
    const OvraCreatePara para = Para("sender");
    handle_ = OvraCreateDravikIntfEx(&para);
    ASSERT_NE(nullptr, handle_);
    CallLog().clear();
    raised.clear();
  }
  // Not owned by the fixture. The bridge behind it stays current until a later creation deletes
  // it, so there is no teardown.
  OvraHandle handle_ = nullptr;
};

// Runs each row against one live sender and checks two things: the answer, and the exact list of
// calls that got through. A refusal must answer -1 and also leave the log empty.
TEST_F(SenderForwarding, EachFunctionForwardsOrRefusesAsItsRulesSay) {
  struct Case {
    const char* name;
    std::function<int(OvraHandle)> call;
    int result;    // what the SDK function answers
    Calls calls;   // what reached the sender; none when refused
  };
  // Rows with r expect the sender's own answer to come back; rows with 0 or -1 expect that fixed
  // number instead.
  const int r = kForwardedResult;
  // The first number of a pair is forwarded unchanged, the second picks the largest picture size.
  // Level 1 gives 1280x720, 2 gives 2560x1600 and 3 gives 3840x2160, while 0 and the out-of-range
  // 4 and -1 give 1920x1080. The login rows capture this array by reference, which holds because
  // they run before the function returns.
  const int limits[][2] = {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, -1}};
  // Width and height of 0 are accepted together, but one of them alone is refused. The plain codec
  // change forwards a frame rate of 0. Mute turns a nonzero value into 1, so 9 arrives as 1, and
  // the local weak network call answers 0 without reaching the sender.
  const Case cases[] = {
      {"codec change", [](OvraHandle h) { return OvraChangeVideoCodecParam(h, 1280, 720, 3000); }, r,
       {"changeVideoCodecParam 1280 720 3000 0"}},
      {"codec change keeping the size", [](OvraHandle h) { return OvraChangeVideoCodecParam(h, 0, 0, 3000); }, r,
       {"changeVideoCodecParam 0 0 3000 0"}},
      {"codec change, width only", [](OvraHandle h) { return OvraChangeVideoCodecParam(h, 1280, 0, 3000); }, -1, {}},
      {"codec change, height only", [](OvraHandle h) { return OvraChangeVideoCodecParam(h, 0, 720, 3000); }, -1, {}},
      {"codec change with frame rate", [](OvraHandle h) { return OvraChangeVideoCodecParamEx(h, 1920, 1080, 4000, 25); },
       r, {"changeVideoCodecParam 1920 1080 4000 25"}},
      {"codec change with frame rate, height only",
       [](OvraHandle h) { return OvraChangeVideoCodecParamEx(h, 0, 1080, 4000, 25); }, -1, {}},
      {"login at level 0", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[0]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 1920x1080"}},
      {"login at level 1", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[1]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 1280x720"}},
      {"login at level 2", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[2]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 2560x1600"}},
      {"login at level 3", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[3]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 3840x2160"}},
      {"login at level 4", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[4]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 1920x1080"}},
      {"login at level -1", [&](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", limits[5]); },
       r, {"login 10.0.0.2 8188 1234 pc x 5 1920x1080"}},
      {"login without limits", [](OvraHandle h) { return OvraLogin(h, "10.0.0.2", 8188, "1234", "pc", "x", nullptr); },
       -1, {}},
      {"transport TCP", [](OvraHandle h) { return OvraSwitchTransMode(h, 0); }, r, {"switchTransMode 0"}},
      {"transport UDP", [](OvraHandle h) { return OvraSwitchTransMode(h, 1); }, r, {"switchTransMode 1"}},
      {"transport 2", [](OvraHandle h) { return OvraSwitchTransMode(h, 2); }, -1, {}},
      {"transport -1", [](OvraHandle h) { return OvraSwitchTransMode(h, -1); }, -1, {}},
      {"scene", [](OvraHandle h) { return OvraSetEncodeSceneConfig(h, "{}"); }, r, {"SetEncodeSceneConf {}"}},
      {"null scene", [](OvraHandle h) { return OvraSetEncodeSceneConfig(h, nullptr); }, -1, {}},
      {"last end", [](OvraHandle h) {
         OvraLastEnd end{};
         const int result = OvraGetLastEnd(h, &end);
         // A row can compare just one number, so the three filled fields are folded into it: the
         // call's own result if they all match, -99 if one does not. The struct starts zeroed, so
         // matching values must have come from the call.
         return end.code == -32 && end.byReceiver == 1 && std::string(end.text) == "recorded" ? result : -99;
       }, r, {"lastEnd"}},
      {"last end into null", [](OvraHandle h) { return OvraGetLastEnd(h, nullptr); }, -1, {}},
      {"mute", [](OvraHandle h) { return OvraSetLocalPlayDeviceMute(h, 9); }, r, {"setRenderDeviceVolumeMute 1"}},
      {"unmute", [](OvraHandle h) { return OvraSetLocalPlayDeviceMute(h, 0); }, r, {"setRenderDeviceVolumeMute 0"}},
      {"local weak network", [](OvraHandle h) { return OvraSetLocalWeakNetworkFt(h); }, 0, {}},
      {"weak network", [](OvraHandle h) { return OvraEnableWeakNetworkFt(h, true); }, 0, {"enableWeakNetworkFt 1"}},
      {"window list", [](OvraHandle h) { return OvraGetWindowList(h, INTPTR_MAX); }, r,
       {"getWindowList " + std::to_string(INTPTR_MAX)}},
      {"reverse", [](OvraHandle h) { return OvraInitReverse(h, "id-1", "pc"); }, r, {"initReverse id-1 pc"}},
      {"register", [](OvraHandle h) { return OvraRegisterToReceiver(h, "10.0.0.9"); }, 0,
       {"registerToReceiver 10.0.0.9"}},
      {"close reverse", [](OvraHandle h) { return OvraCloseReverse(h); }, 0, {"closeReverse"}},
      {"device name", [](OvraHandle h) { return OvraSetDeviceName(h, "den"); }, 0, {"setDeviceName den"}},
      {"lost density", [](OvraHandle h) { return OvraSetTestCtrlLostDen(h, 3); }, 0, {"setTestCtrlLostDen 3"}},
      {"audio lost density", [](OvraHandle h) { return OvraSetTestMediaAudioLostDen(h, 4); }, 0,
       {"setTestMediaAudioLostDen 4"}},
      {"video lost density", [](OvraHandle h) { return OvraSetTestMediaVideoLostDen(h, 5); }, 0,
       {"setTestMediaVideoLostDen 5"}},
      {"no handle", [](OvraHandle) { return OvraStartMirror(nullptr); }, -1, {}},
  };
  for (const Case& c : cases) {
    // All rows share the same two expectation lines, so the trace is what names the failing row.
    SCOPED_TRACE(c.name);
    // The log is one shared list; without this the calls of earlier rows would be compared too.
    CallLog().clear();
    EXPECT_EQ(c.result, c.call(handle_));
    EXPECT_EQ(c.calls, CallLog());
  }
}

// The plain one-to-one functions: each reaches its own operation with its arguments and passes the result on.
TEST_F(SenderForwarding, PlainFunctionsReachTheirOperation) {
  // The string serves twice, as the trace name and as the one log line expected. Arguments differ
  // from row to row where there are some, so a function wired to the wrong operation or dropping
  // its argument gives a different line.
  const std::pair<std::function<int(OvraHandle)>, const char*> cases[] = {
      {[](OvraHandle h) { return OvraExitFullscreen(h); }, "exitFullscreen"},
      {[](OvraHandle h) { return OvraRequestFullscreen(h); }, "requestFullscreen"},
      {[](OvraHandle h) { return OvraMicphoneCount(h); }, "micphoneCount"},
      {[](OvraHandle h) { return OvraMicphoneName(h, 2, nullptr); }, "micphoneName 2"},
      {[](OvraHandle h) { return OvraOnDisplayChange(h); }, "onDisplayChange"},
      {[](OvraHandle h) { return OvraOpenReverse(h); }, "openReverse"},
      {[](OvraHandle h) { return OvraPauseMedia(h); }, "pauseMedia"},
      {[](OvraHandle h) { return OvraResumeMedia(h); }, "resumeMedia"},
      {[](OvraHandle h) { return OvraProbe(h, 6); }, "probe 6"},
      {[](OvraHandle h) { return OvraScreenCount(h); }, "screenCount"},
      {[](OvraHandle h) { return OvraSetScreen(h, 1); }, "setScreen 1"},
      {[](OvraHandle h) { return OvraSelectMicphone(h, 3); }, "selectMicphone 3"},
      {[](OvraHandle h) { return OvraSelectWindow(h, 77); }, "selectWindow 77"},
      {[](OvraHandle h) { return OvraSetCustomInfo(h, "info"); }, "setCustomInfo info"},
      {[](OvraHandle h) { return OvraSetMachineMACAddr(h, "aa:bb"); }, "setMachineMACAddr aa:bb"},
      {[](OvraHandle h) { return OvraSetMirrorMode(h, 2); }, "setMirrorMode 2"},
      {[](OvraHandle h) { return OvraStartMirror(h); }, "startMirror"},
      {[](OvraHandle h) { return OvraStopMirror(h); }, "stopMirror"},
      {[](OvraHandle h) { return OvraStartServerDetecting(h); }, "startServerDetecting"},
      {[](OvraHandle h) { return OvraStopServerDetecting(h); }, "stopServerDetecting"},
      {[](OvraHandle h) { return OvraasyncWindowList(h); }, "asyncWindowList"},
  };
  for (const auto& [call, expected] : cases) {
    SCOPED_TRACE(expected);
    CallLog().clear();
    EXPECT_EQ(kForwardedResult, call(handle_));
    // Compares with a list of exactly one entry, so a second, unexpected call fails as well as a
    // missing one.
    EXPECT_EQ(Calls{expected}, CallLog());
  }
}

// These functions take no handle and need no sender. The expected answers mix true and false, so a
// function that returned a constant would not pass for its neighbour, and the log at the end
// checks that the calls arrived in the order made.
TEST(VirtualMonitor, EachFunctionCallsTheDriverAndPassesItsAnswerOn) {
  CallLog().clear();
  EXPECT_TRUE(OvraNewMonitor());
  EXPECT_FALSE(OvraDelMonitor());
  EXPECT_TRUE(OvraEchoTest());
  EXPECT_FALSE(OvraDetectIsOsSupported());
  EXPECT_STREQ("RandR 1.6", OvraQueryDriverVersion());
  EXPECT_EQ(kForwardedResult, OvraForceExtendMonitor());
  EXPECT_EQ(-1, OvraForceRestoreMonitor());
  // The driver's counts become yes or no: any answer but 0 is a yes, -1 included.
  EXPECT_TRUE(OvraInstallDriver());
  EXPECT_FALSE(OvraUnInstallDriver());
  EXPECT_TRUE(OvraEnableDriver());
  EXPECT_FALSE(OvraDisableDriver());
  EXPECT_EQ((Calls{"OvNewMonitor", "OvDelMonitor", "OvEchoTest", "OvDetectIsOsSupported", "OvQueryDriverVersion",
                   "OvForceExtendMonitor", "OvForceRestoreMonitor", "OvInstallDrv", "OvUnInstallDrv", "OvEnableDrv",
                   "OvDisableDrv"}),
            CallLog());
}

TEST(SenderCreation, TheRecordIsHandedOnAndTheSettingsAppliedAfterwards) {
  // A null device name is allowed, unlike a null log directory: creation puts an empty name in its
  // place, hence the two spaces in the createDravik line below.
  OvraCreatePara para = Para(nullptr);
  para.macAddr = "00:11";
  para.customInfo = "extra";
  CallLog().clear();
  ASSERT_NE(nullptr, OvraCreateDravikIntfEx(&para));
  // The order matters: the setters are methods of the sender, so they can run only once
  // createDravik has returned it.
  EXPECT_EQ((Calls{"createDravik /tmp/logs  3840x2160", "setHeartbeatPara 3 20 4", "setMachineMACAddr 00:11",
                   "setCustomInfo extra"}),
            CallLog());

  // The short form: its fixed heartbeat and empty identity.
  CallLog().clear();
  // The short form sets both identity strings to non-null pointers, so both setters run here,
  // where null would have skipped them. Its heartbeat is interval 2, maximum 15, warning 2.
  ASSERT_NE(nullptr, OvraCreateDravikIntf(&kCallbacks, 0, "/tmp/logs", "pc", nullptr));
  EXPECT_EQ((Calls{"createDravik /tmp/logs pc 3840x2160", "setHeartbeatPara 2 15 2", "setMachineMACAddr ",
                   "setCustomInfo "}),
            CallLog());
}

TEST(SenderCreation, CreatingAgainLeavesOnlyTheNewSenderAndTheOldBridgeOutlivesItsSender) {
  const OvraCreatePara first = Para("first");
  const OvraCreatePara second = Para("second");
  ASSERT_NE(nullptr, OvraCreateDravikIntfEx(&first));
  // Creating the first sender may itself have replaced one left by an earlier test, whose last
  // report would land here too.
  raised.clear();
  OvraHandle handle = OvraCreateDravikIntfEx(&second);
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(Calls{"second"}, LiveSenders());
  // The old sender reports once more while it is being deleted, so its bridge must still exist
  // then. Creation deletes the sender first and the bridge second; the other order would send this
  // report into freed memory.
  EXPECT_EQ(Calls{"6"}, raised) << "the old sender's last report reached the table through its bridge";
  OvraDestoryDravikIntf();
  EXPECT_EQ(Calls{"second"}, LiveSenders()) << "destroying does nothing";
  CallLog().clear();
  // The handle still works after the destroy call, so a host may go on using it.
  EXPECT_EQ(kForwardedResult, OvraStartMirror(handle));
}

TEST(SenderCreation, FailuresAnswerNull) {
  const OvraCreatePara running = Para("running");
  ASSERT_NE(nullptr, OvraCreateDravikIntfEx(&running));
  OvraCreatePara noLogDir = Para("no-log-dir");
  // The log directory is checked before the current sender and bridge are exchanged, which is why
  // this refusal changes nothing.
  noLogDir.logDir = nullptr;
  EXPECT_EQ(nullptr, OvraCreateDravikIntfEx(&noLogDir));
  EXPECT_EQ(nullptr, OvraCreateDravikIntfEx(nullptr));
  EXPECT_EQ(Calls{"running"}, LiveSenders()) << "a refused record leaves the running sender alone";

  // A sender that cannot be built still replaces the old one: no sender is left.
  sdk_testing::FailNextCreation();
  const OvraCreatePara failing = Para("failing");
  // The failure comes after the exchange, so the old sender and bridge are deleted all the same.
  // The new bridge stays behind with no table attached until the next creation replaces it.
  EXPECT_EQ(nullptr, OvraCreateDravikIntfEx(&failing));
  EXPECT_TRUE(LiveSenders().empty());
}

// The host reaches the bridge through its two notification interfaces, as the handle's sender does.
TEST_F(SenderForwarding, EachNotificationRaisesItsTableEntry) {
  // The handle is the Tesk_Cm pointer itself, so it is cast to that type first. Going straight to
  // one of the interfaces would skip the address adjustment that a class with two bases can need.
  auto* bridge = static_cast<Tesk_Cm*>(handle_);
  DravikNotify& notify = *bridge;
  OvReverseNotify& reverse = *bridge;
  int code = -3;
  int windows = 4;
  notify.onServerDetected(nullptr);
  // The interface passes a pointer, but the table entry receives the number it points to.
  notify.onCallEnd(&code);
  // The two bool notifications reach int entries, so true is logged as 1 and false as 0.
  notify.onSessionNotify(true);
  notify.onScreenLock(false);
  notify.onWindowList(0, &windows);
  EXPECT_EQ(0, notify.onHeartbeatLost(2));
  EXPECT_EQ(1, notify.onHeartbeatLost(4)) << "the table's answer goes back";
  notify.onHeartbeatRecovered();
  notify.onTargetWindowLost();
  reverse.onReverseEvent("10.0.0.5", "10.0.1.5", "tv", "4321");
  EXPECT_EQ((Calls{"0", "1 -3", "2 1", "3 0", "4 4", "5 2", "5 4", "6", "7", "reverse 10.0.0.5 10.0.1.5 tv 4321"}),
            raised);

  // A table without its optional last entry, and a sender with no table yet (before creation finishes).
  OvraCallbacks noWindowLost = kCallbacks;
  noWindowLost.onTargetWindowLost = nullptr;
  // Passing the bridge's own sender back changes just the tables. The reverse table becomes null
  // as well, so the reverse event below is dropped along with the window one.
  bridge->attach(bridge->dravik(), &noWindowLost, nullptr);
  raised.clear();
  notify.onTargetWindowLost();
  reverse.onReverseEvent("10.0.0.5", "", "tv", "4321");
  EXPECT_TRUE(raised.empty());
  // Also detaches the local table before it goes out of scope. The next creation deletes this
  // sender, whose last report still passes through this bridge and would otherwise read a dead
  // stack object.
  bridge->attach(bridge->dravik(), nullptr, nullptr);
  // With no table the bridge answers 0 by itself; the table's entry would have answered 1 for 9.
  EXPECT_EQ(0, notify.onHeartbeatLost(9));
  notify.onCallEnd(&code);
  EXPECT_TRUE(raised.empty());
}

}  // namespace

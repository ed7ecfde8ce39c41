#include "casting/sdk/testing/recording_dravik.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "casting/platform/vimbra/vimbra.h"

namespace sdk_testing {
namespace {

std::vector<const class RecordingDravik*> live;
bool failNext = false;

template <typename... Args>
int Record(const char* name, Args... args) {
  std::string line = name;
  ((line += " " + std::to_string(args)), ...);
  CallLog().push_back(line);
  return kForwardedResult;
}

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

class RecordingDravik final : public DravikIntf {
 public:
  explicit RecordingDravik(const DravikPara& para) : para_(para), deviceName_(Text(para.deviceName)) {
    live.push_back(this);
  }
  // Like the real host, the last session end is reported while the sender goes away; the bridge must still
  // be there to carry it.
  ~RecordingDravik() override {
    para_.notify->onHeartbeatRecovered();
    live.erase(std::find(live.begin(), live.end(), this));
  }
  const std::string& deviceName() const { return deviceName_; }

  int switchTransMode(int mode) override { return Record("switchTransMode", mode); }
  void enableWeakNetworkFt(bool enable) override { Record("enableWeakNetworkFt", enable); }
  int startServerDetecting() override { return Record("startServerDetecting"); }
  int stopServerDetecting() override { return Record("stopServerDetecting"); }
  int probe(int value) override { return Record("probe", value); }
  int login(const char* ip, uint16_t port, const char* pin, const char* name, const char* info,
            const LoginPara* p) override {
    CallLog().push_back("login " + Text(ip) + " " + std::to_string(port) + " " + Text(pin) + " " + Text(name) +
                        " " + Text(info) + " " + std::to_string(p->ft) + " " + std::to_string(p->maxWidth) + "x" +
                        std::to_string(p->maxHeight));
    return kForwardedResult;
  }
  int login(const char*, uint16_t, const char*, const char*, const char*, int) override { return Record("login6"); }
  int login(const char*, uint16_t, const char*) override { return Record("login3"); }
  int login(const char*, uint16_t) override { return Record("login2"); }
  int setMirrorMode(int mode) override { return Record("setMirrorMode", mode); }
  int customVideoEncodecProperty(const CustomEncodeProperty*) override { return Record("customVideoEncodecProperty"); }
  int onDisplayChange() override { return Record("onDisplayChange"); }
  int screenCount() override { return Record("screenCount"); }
  int setScreen(int id) override { return Record("setScreen", id); }
  int micphoneCount() override { return Record("micphoneCount"); }
  int micphoneName(int index, char*) override { return Record("micphoneName", index); }
  int selectMicphone(int id) override { return Record("selectMicphone", id); }
  int startMirror() override { return Record("startMirror"); }
  int stopMirror() override { return Record("stopMirror"); }
  int requestFullscreen() override { return Record("requestFullscreen"); }
  int exitFullscreen() override { return Record("exitFullscreen"); }
  int reserved22() override { return Record("reserved22"); }
  int asyncWindowList() override { return Record("asyncWindowList"); }
  int getWindowList(intptr_t records) override { return Record("getWindowList", records); }
  int selectWindow(int id) override { return Record("selectWindow", id); }
  int reserved26() override { return Record("reserved26"); }
  void notifyScreenLock(bool locked) override { Record("notifyScreenLock", locked); }
  PipraIntf* getPipra() override { return nullptr; }
  int getTransType() override { return Record("getTransType"); }
  int initReverse(const char* id, const char* name) override {
    CallLog().push_back("initReverse " + Text(id) + " " + Text(name));
    return kForwardedResult;
  }
  int openReverse() override { return Record("openReverse"); }
  void registerToReceiver(const char* ip) override { CallLog().push_back("registerToReceiver " + Text(ip)); }
  void closeReverse() override { Record("closeReverse"); }
  void setDeviceName(const char* name) override { CallLog().push_back("setDeviceName " + Text(name)); }
  bool isMirroring() override { return false; }
  void setHeartbeatPara(int interval, int lostMax, int lostWarn) override {
    Record("setHeartbeatPara", interval, lostMax, lostWarn);
  }
  int setMachineMACAddr(const char* mac) override {
    CallLog().push_back("setMachineMACAddr " + Text(mac));
    return kForwardedResult;
  }
  int setCustomInfo(const char* info) override {
    CallLog().push_back("setCustomInfo " + Text(info));
    return kForwardedResult;
  }
  int setRenderDeviceVolumeMute(bool mute) override { return Record("setRenderDeviceVolumeMute", mute); }
  int pauseMedia() override { return Record("pauseMedia"); }
  int resumeMedia() override { return Record("resumeMedia"); }
  void setTestMediaAudioLostDen(int density) override { Record("setTestMediaAudioLostDen", density); }
  void setTestMediaVideoLostDen(int density) override { Record("setTestMediaVideoLostDen", density); }
  void setTestCtrlLostDen(int density) override { Record("setTestCtrlLostDen", density); }
  int changeVideoCodecParam(int width, int height, int bitrate, int framerate) override {
    return Record("changeVideoCodecParam", width, height, bitrate, framerate);
  }
  int SetEncodeSceneConf(const char* text) override {
    CallLog().push_back("SetEncodeSceneConf " + Text(text));
    return kForwardedResult;
  }
  int lastEnd(DravikLastEnd* end) override {
    *end = DravikLastEnd{-32, 1, "recorded"};
    return Record("lastEnd");
  }

 private:
  DravikPara para_;
  std::string deviceName_;
};

}  // namespace

std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string> LiveSenders() {
  std::vector<std::string> names;
  for (const RecordingDravik* sender : live) names.push_back(sender->deviceName());
  return names;
}

void FailNextCreation() { failNext = true; }

}  // namespace sdk_testing

using sdk_testing::Record;

DravikIntf* createDravik(const DravikPara* para) {
  sdk_testing::CallLog().push_back("createDravik " + sdk_testing::Text(para->logDir) + " " +
                                   sdk_testing::Text(para->deviceName) + " " +
                                   std::to_string(para->maxEncodeWidth) + "x" +
                                   std::to_string(para->maxEncodeHeight));
  if (std::exchange(sdk_testing::failNext, false)) return nullptr;
  return new sdk_testing::RecordingDravik(*para);
}

// The monitor driver: install and enable answer "yes" as a count, as a driver may; the others as a plain bool.
bool OvNewMonitor(void) { return Record("OvNewMonitor"), true; }
bool OvDelMonitor(void) { return Record("OvDelMonitor"), false; }
bool OvEchoTest(void) { return Record("OvEchoTest"), true; }
bool OvDetectIsOsSupported(void) { return Record("OvDetectIsOsSupported"), false; }
const char* OvQueryDriverVersion(void) { return Record("OvQueryDriverVersion"), "RandR 1.6"; }
int OvForceExtendMonitor(void) { return Record("OvForceExtendMonitor"); }
int OvForceRestoreMonitor(void) { return Record("OvForceRestoreMonitor"), -1; }
int OvInstallDrv(void) { return Record("OvInstallDrv"), 2; }
int OvUnInstallDrv(void) { return Record("OvUnInstallDrv"), 0; }
int OvEnableDrv(void) { return Record("OvEnableDrv"), -1; }
int OvDisableDrv(void) { return Record("OvDisableDrv"), 0; }

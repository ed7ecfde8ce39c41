// The per-session C functions: argument checks, then one call on the sender behind the handle.
#include <cstddef>
#include <type_traits>

#include "casting/host/dravik_itf.h"
#include "casting/sdk/tesk_cm.h"
#include "ovra_sender.h"

namespace {

constexpr int kRefused = -1;

// Runs call on the handle's sender; operations without a result report 0.
template <typename Call>
int Forward(OvraHandle handle, Call call) {
  DravikIntf* dravik = handle != nullptr ? static_cast<Tesk_Cm*>(handle)->dravik() : nullptr;
  if (dravik == nullptr) return kRefused;
  if constexpr (std::is_void_v<decltype(call(*dravik))>) {
    call(*dravik);
    return 0;
  } else {
    return call(*dravik);
  }
}

// The receiver's largest picture for the resolution level it announced.
LoginPara LoginLimits(int ft, int level) {
  switch (level) {
    case 1: return {ft, 1280, 720};
    case 2: return {ft, 2560, 1600};
    case 3: return {ft, 3840, 2160};
    default: return {ft, 1920, 1080};
  }
}

bool MixedZeroSize(int width, int height) { return (width == 0) != (height == 0); }

}  // namespace

int OvraSwitchTransMode(OvraHandle h, int mode) {
  if (mode != 0 && mode != 1) return kRefused;
  return Forward(h, [&](DravikIntf& d) { return d.switchTransMode(mode); });
}
int OvraEnableWeakNetworkFt(OvraHandle h, bool enable) {
  return Forward(h, [&](DravikIntf& d) { d.enableWeakNetworkFt(enable); });
}
int OvraSetLocalWeakNetworkFt(OvraHandle) { return 0; }
int OvraStartServerDetecting(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.startServerDetecting(); });
}
int OvraStopServerDetecting(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.stopServerDetecting(); });
}
int OvraProbe(OvraHandle h, int value) {
  return Forward(h, [&](DravikIntf& d) { return d.probe(value); });
}

int OvraLogin(OvraHandle h, const char* ip, int port, const char* pin, const char* deviceName, const char* customInfo,
              const int* limits) {
  if (limits == nullptr) return kRefused;
  const LoginPara para = LoginLimits(limits[0], limits[1]);
  return Forward(
      h, [&](DravikIntf& d) { return d.login(ip, static_cast<uint16_t>(port), pin, deviceName, customInfo, &para); });
}

int OvraSetMirrorMode(OvraHandle h, int mode) {
  return Forward(h, [&](DravikIntf& d) { return d.setMirrorMode(mode); });
}
int OvraOnDisplayChange(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.onDisplayChange(); });
}
int OvraScreenCount(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.screenCount(); });
}
int OvraSetScreen(OvraHandle h, int id) {
  return Forward(h, [&](DravikIntf& d) { return d.setScreen(id); });
}
int OvraMicphoneCount(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.micphoneCount(); });
}
int OvraMicphoneName(OvraHandle h, int index, char* name) {
  return Forward(h, [&](DravikIntf& d) { return d.micphoneName(index, name); });
}
int OvraSelectMicphone(OvraHandle h, int id) {
  return Forward(h, [&](DravikIntf& d) { return d.selectMicphone(id); });
}
int OvraStartMirror(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.startMirror(); });
}
int OvraStopMirror(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.stopMirror(); });
}
int OvraRequestFullscreen(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.requestFullscreen(); });
}
int OvraExitFullscreen(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.exitFullscreen(); });
}
int OvraasyncWindowList(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.asyncWindowList(); });
}
int OvraGetWindowList(OvraHandle h, intptr_t records) {
  return Forward(h, [&](DravikIntf& d) { return d.getWindowList(records); });
}
int OvraSelectWindow(OvraHandle h, int id) {
  return Forward(h, [&](DravikIntf& d) { return d.selectWindow(id); });
}
int OvraInitReverse(OvraHandle h, const char* deviceId, const char* deviceName) {
  return Forward(h, [&](DravikIntf& d) { return d.initReverse(deviceId, deviceName); });
}
int OvraOpenReverse(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.openReverse(); });
}
int OvraRegisterToReceiver(OvraHandle h, const char* receiverIp) {
  return Forward(h, [&](DravikIntf& d) { d.registerToReceiver(receiverIp); });
}
int OvraCloseReverse(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { d.closeReverse(); });
}
int OvraSetDeviceName(OvraHandle h, const char* name) {
  return Forward(h, [&](DravikIntf& d) { d.setDeviceName(name); });
}
int OvraSetMachineMACAddr(OvraHandle h, const char* mac) {
  return Forward(h, [&](DravikIntf& d) { return d.setMachineMACAddr(mac); });
}
int OvraSetCustomInfo(OvraHandle h, const char* info) {
  return Forward(h, [&](DravikIntf& d) { return d.setCustomInfo(info); });
}
int OvraSetLocalPlayDeviceMute(OvraHandle h, int mute) {
  return Forward(h, [&](DravikIntf& d) { return d.setRenderDeviceVolumeMute(mute != 0); });
}
int OvraPauseMedia(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.pauseMedia(); });
}
int OvraResumeMedia(OvraHandle h) {
  return Forward(h, [](DravikIntf& d) { return d.resumeMedia(); });
}
int OvraSetTestMediaAudioLostDen(OvraHandle h, int density) {
  return Forward(h, [&](DravikIntf& d) { d.setTestMediaAudioLostDen(density); });
}
int OvraSetTestMediaVideoLostDen(OvraHandle h, int density) {
  return Forward(h, [&](DravikIntf& d) { d.setTestMediaVideoLostDen(density); });
}
int OvraSetTestCtrlLostDen(OvraHandle h, int density) {
  return Forward(h, [&](DravikIntf& d) { d.setTestCtrlLostDen(density); });
}

int OvraChangeVideoCodecParam(OvraHandle h, int width, int height, int bitrate) {
  if (MixedZeroSize(width, height)) return kRefused;
  return Forward(h, [&](DravikIntf& d) { return d.changeVideoCodecParam(width, height, bitrate, 0); });
}
int OvraChangeVideoCodecParamEx(OvraHandle h, int width, int height, int bitrate, int framerate) {
  if (MixedZeroSize(width, height)) return kRefused;
  return Forward(h, [&](DravikIntf& d) { return d.changeVideoCodecParam(width, height, bitrate, framerate); });
}
static_assert(sizeof(OvraLastEnd) == sizeof(DravikLastEnd) &&
              offsetof(OvraLastEnd, text) == offsetof(DravikLastEnd, text));
int OvraGetLastEnd(OvraHandle h, OvraLastEnd* end) {
  if (end == nullptr) return kRefused;
  return Forward(h, [&](DravikIntf& d) { return d.lastEnd(reinterpret_cast<DravikLastEnd*>(end)); });
}

int OvraSetEncodeSceneConfig(OvraHandle h, const char* scene) {
  if (scene == nullptr) return kRefused;
  return Forward(h, [&](DravikIntf& d) { return d.SetEncodeSceneConf(scene); });
}

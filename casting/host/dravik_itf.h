// The casting control library's public interface: the creation record, the host's notifications and the object
// the one export `createDravik` returns. Slot numbers are part of the contract with the SDK library.
#pragma once

#include <cstdint>

#include "casting/discovery/receiver_record.h"

// The reverse channel's casting requests, forwarded to the host. No destructor slot: never deleted here.
class OvReverseNotify {
 public:
  virtual void onReverseEvent(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                              const char* receiverPinCode) = 0;

 protected:
  ~OvReverseNotify() = default;
};

// Implemented by the host; slots in declaration order, no destructor slot.
class DravikNotify {
 public:
  virtual void onServerDetected(const ovra::ReceiverRecord* record) = 0;  // valid during the call
  virtual void onCallEnd(int* result) = 0;
  virtual void onSessionNotify(bool value) = 0;
  virtual void onScreenLock(bool locked) = 0;
  virtual int onHeartbeatLost(int lostCount) = 0;
  virtual void onHeartbeatRecovered() = 0;
  virtual void onWindowList(intptr_t list, int* count) = 0;  // a pointer: never cut to 32 bits
  virtual void onTargetWindowLost() = 0;

 protected:
  ~DravikNotify() = default;
};

struct DravikPara {
  DravikNotify* notify;  // kept, not owned
  bool weakNetFt;        // local transport bits 0x1f when true, else 0x13
  const char* logDir;    // "" selects the default folder
  const char* deviceName;
  const char* senderId;  // null means ""
  int maxEncodeWidth;
  int maxEncodeHeight;
  OvReverseNotify* reverseNotify;  // kept, not owned
  const char* encodeSceneConfig;   // optional user encode scene
  const char* encoderExtConfig;    // handed to the pipeline unchanged
};

// What the receiver allows, given at login: its fault-tolerance bits and largest picture.
struct LoginPara {
  int ft;
  int maxWidth;
  int maxHeight;
};

struct CustomEncodeProperty {
  int framerate;
  int qp;
  int bitrate;  // kbps
  int gop;      // seconds
  int width;
  int height;
};

class PipraIntf;

// Slots in declaration order; results are 0 for success unless noted.
// How the last login, start of mirroring or session ended.
struct DravikLastEnd {
  int32_t code;        // the call's result or the code onCallEnd carried; 0 while nothing has ended
  int32_t byReceiver;  // 1 when the receiver's own answer ended it: a refused login or offer, or its hang-up
  char text[256];      // for people, NUL-terminated
};
static_assert(sizeof(DravikLastEnd) == 264);

class DravikIntf {
 public:
  virtual ~DravikIntf() = default;
  virtual int switchTransMode(int mode) = 0;
  virtual void enableWeakNetworkFt(bool enable) = 0;
  virtual int startServerDetecting() = 0;
  virtual int stopServerDetecting() = 0;
  virtual int probe(int value) = 0;
  virtual int login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo,
                    const LoginPara* para) = 0;
  virtual int login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo,
                    int ignored) = 0;
  virtual int login(const char* ip, uint16_t port, const char* pin) = 0;
  virtual int login(const char* ip, uint16_t port) = 0;
  virtual int setMirrorMode(int mode) = 0;
  virtual int customVideoEncodecProperty(const CustomEncodeProperty* property) = 0;
  virtual int onDisplayChange() = 0;
  virtual int screenCount() = 0;
  virtual int setScreen(int id) = 0;
  virtual int micphoneCount() = 0;
  virtual int micphoneName(int index, char* name) = 0;
  virtual int selectMicphone(int id) = 0;
  virtual int startMirror() = 0;
  virtual int stopMirror() = 0;
  virtual int requestFullscreen() = 0;
  virtual int exitFullscreen() = 0;
  virtual int reserved22() = 0;
  virtual int asyncWindowList() = 0;
  virtual int getWindowList(intptr_t records) = 0;  // a pointer: never cut to 32 bits
  virtual int selectWindow(int id) = 0;
  virtual int reserved26() = 0;
  virtual void notifyScreenLock(bool locked) = 0;
  virtual PipraIntf* getPipra() = 0;
  virtual int getTransType() = 0;
  virtual int initReverse(const char* deviceId, const char* deviceName) = 0;
  virtual int openReverse() = 0;
  virtual void registerToReceiver(const char* ip) = 0;
  virtual void closeReverse() = 0;
  virtual void setDeviceName(const char* name) = 0;
  virtual bool isMirroring() = 0;
  virtual void setHeartbeatPara(int interval, int lostMax, int lostWarn) = 0;
  virtual int setMachineMACAddr(const char* mac) = 0;
  virtual int setCustomInfo(const char* info) = 0;
  virtual int setRenderDeviceVolumeMute(bool mute) = 0;
  virtual int pauseMedia() = 0;
  virtual int resumeMedia() = 0;
  virtual void setTestMediaAudioLostDen(int density) = 0;
  virtual void setTestMediaVideoLostDen(int density) = 0;
  virtual void setTestCtrlLostDen(int density) = 0;
  virtual int changeVideoCodecParam(int width, int height, int bitrate, int framerate) = 0;
  virtual int SetEncodeSceneConf(const char* text) = 0;
  // How the last login, start of mirroring or session ended; 0.
  virtual int lastEnd(DravikLastEnd* end) = 0;
};

// Null when the log folder cannot be prepared.
extern "C" __attribute__((visibility("default"))) DravikIntf* createDravik(const DravikPara* para);

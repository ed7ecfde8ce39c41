/* The casting sender's C interface: libovra_sender_wrapper.so. One sender object lives per process; each
 * creation replaces the previous one. Texts are borrowed for the duration of a call. Callbacks run on whichever
 * library thread raised the event (the session loop, discovery, the window watcher or the pipeline), never
 * inside a call of this interface unless noted. */
#ifndef OVRA_SENDER_H
#define OVRA_SENDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(OVRA_SENDER_BUILD)
#define OVRA_API __attribute__((visibility("default")))
#else
#define OVRA_API
#endif

/* The sender handle returned by creation; every per-session call takes it first. */
typedef void* OvraHandle;

typedef struct OvraCallbacks {
  void (*onServerDetected)(const void* receiverRecord); /* a discovered receiver, valid during the call */
  void (*onCallEnd)(int code);
  void (*onSessionNotify)(int value);
  void (*onScreenLock)(int locked);
  void (*onWindowList)(intptr_t list, int* count); /* list is an address: never cut to 32 bits */
  int (*onHeartbeatLost)(int lostCount);           /* above 0 ends the session */
  void (*onHeartbeatRecovered)(void);
  void (*onTargetWindowLost)(void); /* may be null */
} OvraCallbacks;

/* A receiver's request to be cast to, from the reverse channel. */
typedef struct OvraReverseCallbacks {
  void (*onReverseEvent)(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                         const char* receiverPinCode);
} OvraReverseCallbacks;

typedef struct OvraCreatePara {
  const OvraCallbacks* callbacks; /* kept, not copied */
  const char* logDir;             /* required */
  const char* deviceName;         /* null means "" */
  const char* senderId;
  const char* macAddr;    /* applied after creation when not null */
  const char* customInfo; /* applied after creation when not null */
  bool weakNetFt;
  int heartbeatInterval;
  int heartbeatLostWarn;
  int heartbeatLostMax;
  const char* encodeSceneConfig;
  const char* encoderExtConfig;
  const OvraReverseCallbacks* reverseCallbacks; /* may be null */
} OvraCreatePara;

/* Null when logDir is null or the sender cannot be built; the previous sender is gone either way. */
OVRA_API OvraHandle OvraCreateDravikIntfEx(const OvraCreatePara* para);
/* Heartbeat every 2 s, a warning after 2 lost, the end after 15; ignored is not used. */
OVRA_API OvraHandle OvraCreateDravikIntf(const OvraCallbacks* callbacks, int ignored, const char* logDir,
                                         const char* deviceName, const OvraReverseCallbacks* reverseCallbacks);
/* Does nothing: the sender lives until the next creation or the end of the process. */
OVRA_API void OvraDestoryDravikIntf(void);

/* Results are 0 on success; -1 for a null handle and for the refusals noted. */
OVRA_API int OvraSwitchTransMode(OvraHandle handle, int mode); /* -1 unless mode is 0 or 1 */
OVRA_API int OvraEnableWeakNetworkFt(OvraHandle handle, bool enable);
OVRA_API int OvraSetLocalWeakNetworkFt(OvraHandle handle); /* no effect */
OVRA_API int OvraStartServerDetecting(OvraHandle handle);
OVRA_API int OvraStopServerDetecting(OvraHandle handle);
OVRA_API int OvraProbe(OvraHandle handle, int value);
/* limits: the receiver's feature bits and its resolution level (1: 1280x720, 2: 2560x1600, 3: 3840x2160,
 * any other: 1920x1080); required. Blocks until the receiver accepts or the session ends. */
OVRA_API int OvraLogin(OvraHandle handle, const char* ip, int port, const char* pin, const char* deviceName,
                       const char* customInfo, const int* limits);
OVRA_API int OvraSetMirrorMode(OvraHandle handle, int mode);
OVRA_API int OvraOnDisplayChange(OvraHandle handle);
OVRA_API int OvraScreenCount(OvraHandle handle);
OVRA_API int OvraSetScreen(OvraHandle handle, int id);
OVRA_API int OvraMicphoneCount(OvraHandle handle);
OVRA_API int OvraMicphoneName(OvraHandle handle, int index, char* name);
OVRA_API int OvraSelectMicphone(OvraHandle handle, int id);
OVRA_API int OvraStartMirror(OvraHandle handle);
OVRA_API int OvraStopMirror(OvraHandle handle);
OVRA_API int OvraRequestFullscreen(OvraHandle handle);
OVRA_API int OvraExitFullscreen(OvraHandle handle);
OVRA_API int OvraasyncWindowList(OvraHandle handle);
OVRA_API int OvraGetWindowList(OvraHandle handle, intptr_t records);
OVRA_API int OvraSelectWindow(OvraHandle handle, int id);
OVRA_API int OvraInitReverse(OvraHandle handle, const char* deviceId, const char* deviceName);
OVRA_API int OvraOpenReverse(OvraHandle handle);
OVRA_API int OvraRegisterToReceiver(OvraHandle handle, const char* receiverIp);
OVRA_API int OvraCloseReverse(OvraHandle handle);
OVRA_API int OvraSetDeviceName(OvraHandle handle, const char* name);
OVRA_API int OvraSetMachineMACAddr(OvraHandle handle, const char* mac);
OVRA_API int OvraSetCustomInfo(OvraHandle handle, const char* info);
OVRA_API int OvraSetLocalPlayDeviceMute(OvraHandle handle, int mute);
OVRA_API int OvraPauseMedia(OvraHandle handle);
OVRA_API int OvraResumeMedia(OvraHandle handle);
OVRA_API int OvraSetTestMediaAudioLostDen(OvraHandle handle, int density);
OVRA_API int OvraSetTestMediaVideoLostDen(OvraHandle handle, int density);
OVRA_API int OvraSetTestCtrlLostDen(OvraHandle handle, int density);
/* -1 when exactly one of width and height is 0 (both 0 keeps the current size). */
OVRA_API int OvraChangeVideoCodecParam(OvraHandle handle, int width, int height, int bitrate);
OVRA_API int OvraChangeVideoCodecParamEx(OvraHandle handle, int width, int height, int bitrate, int framerate);
OVRA_API int OvraSetEncodeSceneConfig(OvraHandle handle, const char* scene); /* -1 when null */

/* How the last login, start of mirroring or session ended. */
typedef struct OvraLastEnd {
  int32_t code;        /* the call's result or the call-end code; 0 while nothing has ended */
  int32_t byReceiver;  /* 1 when the receiver's own answer ended it: a refused login or offer, or its hang-up */
  char text[256];      /* for people, NUL-terminated */
} OvraLastEnd;
/* Fills *end; -1 for a null handle or end. */
OVRA_API int OvraGetLastEnd(OvraHandle handle, OvraLastEnd* end);

/* The virtual monitor, no handle needed. */
OVRA_API bool OvraNewMonitor(void);
OVRA_API bool OvraDelMonitor(void);
OVRA_API bool OvraEchoTest(void);
OVRA_API bool OvraDetectIsOsSupported(void);
OVRA_API const char* OvraQueryDriverVersion(void);
OVRA_API int OvraForceExtendMonitor(void);
OVRA_API int OvraForceRestoreMonitor(void);
OVRA_API bool OvraInstallDriver(void);
OVRA_API bool OvraUnInstallDriver(void);
OVRA_API bool OvraEnableDriver(void);
OVRA_API bool OvraDisableDriver(void);

#ifdef __cplusplus
}
#endif

#endif /* OVRA_SENDER_H */

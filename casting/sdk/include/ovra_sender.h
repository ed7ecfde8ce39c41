/* The casting sender's C interface: libovra_sender_wrapper.so. One sender object lives per process; each
 * creation replaces the previous one. Texts are borrowed for the duration of a call and are UTF-8.
 *
 * Threads. Every function may be called from any thread, also from several at once, except:
 *  - Creation must overlap no other call and ends the previous handle: a call still running on it, or made on it
 *    later, uses freed memory. It joins the library's threads, so it must never run inside a callback.
 *  - OvraLogin blocks until the receiver accepts the offer or the attempt ends (within about 15 s); one login at a
 *    time, and never inside a callback: the session loop it waits for would stand still until it gives up (-6).
 *  - OvraStartServerDetecting blocks for one discovery pass (until no receiver has answered for about a second)
 *    and raises onServerDetected on the calling thread, inside the call, holding the discovery lock: that callback
 *    must not call OvraStartServerDetecting or OvraStopServerDetecting. OvraStopServerDetecting waits for a
 *    running pass to end.
 * Callbacks run on these threads, and but for onServerDetected hold no lock of the library: apart from the above
 * they may call back in (stop or restart mirroring, read the window list, OvraGetLastEnd):
 *   onServerDetected                   inside OvraStartServerDetecting, on its caller's thread
 *   onCallEnd                          the session loop; inside OvraLogin (-6, -18), OvraStartMirror (-30, -32)
 *                                      and OvraOnDisplayChange (-30); the display watcher (-30); the pipeline's
 *                                      video thread (-20)
 *   onSessionNotify, onHeartbeatLost,
 *   onHeartbeatRecovered               the session loop
 *   onScreenLock                       the display watcher
 *   onWindowList, onTargetWindowLost   the pipeline's window watcher
 *   onReverseEvent                     the reverse channel's thread */
#ifndef OVRA_SENDER_H
#define OVRA_SENDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* The SDK's version; the build reads the pkg-config file's Version from these lines. */
#define OVRA_SENDER_VERSION_MAJOR 1
#define OVRA_SENDER_VERSION_MINOR 0
#define OVRA_SENDER_VERSION_PATCH 0
#define OVRA_SENDER_VERSION_STRING "1.0.0"

#if defined(OVRA_SENDER_BUILD)
#define OVRA_API __attribute__((visibility("default")))
#else
#define OVRA_API
#endif

/* The sender handle returned by creation; every per-session call takes it first. */
typedef void* OvraHandle;

/* One discovered receiver: what onServerDetected's argument points to. 164 bytes, no padding. */
typedef struct OvraReceiverRecord {
  char reservedName[64]; /* always zero */
  char ip[16];           /* dotted IPv4, NUL-padded */
  uint16_t port;         /* the control port to log in to */
  char name[64];         /* the service name as people read it, DNS-SD escapes already undone ("Living Room"),
                            UTF-8 cut on a character boundary; a name of exactly 64 bytes has no NUL */
  uint8_t reserved[6];
  int32_t ft;            /* feature bits: OvraLogin's limits[0] */
  int32_t maxResolution; /* resolution level: OvraLogin's limits[1]; 0 when the receiver does not say */
  int32_t maxFramerate;  /* frames per second; 60 when the receiver does not say */
} OvraReceiverRecord;

/* One window that can be cast. 307340 bytes: allocate it, never put it on a small stack. */
#define OVRA_WINDOW_TITLE_SIZE 128
#define OVRA_WINDOW_ICON_SIZE 307200
typedef struct OvraWindowRecord {
  int32_t windowId;                      /* what OvraSelectWindow takes */
  char title[OVRA_WINDOW_TITLE_SIZE];    /* NUL-terminated, cut to fit (possibly inside a UTF-8 character) */
  uint8_t icon[OVRA_WINDOW_ICON_SIZE];   /* PNG data, iconSize bytes of it */
  int32_t iconSize;                      /* 0: no icon (windows have none yet) */
  uint8_t reserved[4];
} OvraWindowRecord;
/* The most windows one list holds. */
#define OVRA_MAX_WINDOWS 50

/* The bytes OvraMicphoneName writes at most, NUL included. */
#define OVRA_MICPHONE_NAME_SIZE 128

/* Codes handed to onCallEnd, and OvraGetLastEnd's code. When OvraLastEnd.byReceiver is 1 the receiver's own
 * answer ended the call: its hang-up (2) or its refusal of the login or offer, whose code is the receiver's error
 * and may be any number, these included. Tell a refusal by byReceiver, not by the code. */
#define OVRA_END_LOCAL 0                /* ended on this side: OvraStopMirror while casting, or a new OvraLogin */
#define OVRA_END_RECEIVER_HUNG_UP 2     /* the receiver hung up */
#define OVRA_END_NO_ANSWER (-6)         /* the receiver did not answer in time, or its connection closed or failed */
#define OVRA_END_HEARTBEATS_LOST (-17)  /* past heartbeatLostMax, or onHeartbeatLost answered above 0 */
#define OVRA_END_NO_SESSION (-18)       /* no session could be made: no address, or no connection could be opened */
#define OVRA_END_VIDEO_STOPPED (-20)    /* the video stream stopped: capture and session end */
#define OVRA_END_TARGET_GONE (-30)      /* the cast window or the extended screen went away; the session ends */
#define OVRA_END_HEARTBEAT_ERROR (-31)  /* the receiver's heartbeat answer carried an error */
#define OVRA_END_MEDIA_NOT_STARTED (-32) /* mirroring could not start: the capture did not; the sender hung up */
/* OvraLogin's answer for a null PIN; kept by OvraGetLastEnd, never handed to onCallEnd. */
#define OVRA_LOGIN_NO_PIN 3

typedef struct OvraCallbacks {
  /* Points to an OvraReceiverRecord, valid only during the call: copy what you keep. */
  void (*onServerDetected)(const void* receiverRecord);
  void (*onCallEnd)(int code); /* an OVRA_END_* code, or the receiver's error (see OvraGetLastEnd) */
  void (*onSessionNotify)(int value);
  void (*onScreenLock)(int locked);
  /* After OvraasyncWindowList: list is the address of *count contiguous OvraWindowRecord (at most
   * OVRA_MAX_WINDOWS), owned by the library and valid only during the call. Never cut it to 32 bits. */
  void (*onWindowList)(intptr_t list, int* count);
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
/* One discovery pass (see Threads); 0, or the DNS-SD error at once when no daemon answers. */
OVRA_API int OvraStartServerDetecting(OvraHandle handle);
OVRA_API int OvraStopServerDetecting(OvraHandle handle);
OVRA_API int OvraProbe(OvraHandle handle, int value);
/* limits: the receiver's feature bits and its resolution level (1: 1280x720, 2: 2560x1600, 3: 3840x2160,
 * any other: 1920x1080), as its OvraReceiverRecord gives them; required. Blocks until the receiver accepts (0)
 * or the attempt ends: an OVRA_END_* code, OVRA_LOGIN_NO_PIN, or the receiver's refusal (see OvraGetLastEnd). */
OVRA_API int OvraLogin(OvraHandle handle, const char* ip, int port, const char* pin, const char* deviceName,
                       const char* customInfo, const int* limits);
OVRA_API int OvraSetMirrorMode(OvraHandle handle, int mode);
OVRA_API int OvraOnDisplayChange(OvraHandle handle);
OVRA_API int OvraScreenCount(OvraHandle handle);
OVRA_API int OvraSetScreen(OvraHandle handle, int id);
OVRA_API int OvraMicphoneCount(OvraHandle handle);
/* Writes the name of microphone `index` (of the last OvraMicphoneCount) into OVRA_MICPHONE_NAME_SIZE bytes,
 * NUL-terminated; -1 for an unknown index or a null name. */
OVRA_API int OvraMicphoneName(OvraHandle handle, int index, char* name);
OVRA_API int OvraSelectMicphone(OvraHandle handle, int id);
/* After a successful OvraLogin. -1 when the selected window is gone and -32 when the capture cannot start:
 * either way the sender has hung up and onCallEnd has heard -30 or -32. */
OVRA_API int OvraStartMirror(OvraHandle handle);
OVRA_API int OvraStopMirror(OvraHandle handle);
OVRA_API int OvraRequestFullscreen(OvraHandle handle);
OVRA_API int OvraExitFullscreen(OvraHandle handle);
/* 0 when the list will come through onWindowList, -1 without a window watcher. */
OVRA_API int OvraasyncWindowList(OvraHandle handle);
/* records is the address of an array of OVRA_MAX_WINDOWS pointers to OvraWindowRecord, all allocated and freed
 * by the caller; the library fills the first n records (skipping null pointers) and answers n, the number of
 * windows, at most OVRA_MAX_WINDOWS. Records 0 asks for n alone. 0 without a display. */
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

/* How the last login, start of mirroring or session ended: the way to tell a receiver's refusal from a local
 * failure, and a text to show. */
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

#pragma once
// Records that cross the sender interface between the casting host and the protocol stack.

#include "casting/control/ctrl/ovra_session_params.h"

// Video codec parameters as the host sees them.
struct OvraVideoCodecPara {
  int framerate;
  int max_framerate;
  int bitrate;  // kbit/s
  int codec;
  int width;
  int height;
};

// One media channel of an accepted call.
struct OvraMediaChannel {
  const char* ip;
  int port;
  int tran_type;
  int tran_ft;  // reliability option
  int payload_type;  // RTP payload type
};

struct OvraAudioFormat {
  int sample_rate;
  int channels;
  int reserved;
};

// What the host is offered when the receiver accepts a call; valid only during the callback.
struct OvraMediaDesp {
  const OvraMediaChannel* video;
  const OvraVideoCodecPara* video_codec;  // null when none or all zero
  const OvraMediaChannel* audio;
  const OvraAudioFormat* audio_format;
  const OvraMediaChannel* mouse;
};

// The host's callback table. The session argument is the handle CreateOvraSessionEx returned.
// Every entry may be empty.
struct OvraSendCallbacks {
  void (*OnCreateOvraSessionError)(void* session, int reason);
  int (*OnOvraOpenMedia)(void* session, const char* ip, int videoPort, int audioPort, int reserved1, int reserved2,
                         const OvraVideoCodecPara* codec);
  // 0 accepts the call.
  int (*OnOvraOpenMediaV2)(void* session, const OvraMediaDesp* media);
  void (*OnOvraSessionEnd)(void* session, int reason);
  void (*OnOvraSessionUpdate)(void* session, int ctrl, int value);
  int (*OnOvraSessionNotify)(void* session, int status);
  void (*OnOvraReceiverProbed)(const char* ip, int port, const char* name, const char* serial);
  // The result answers a receiver's media change as its "error_code".
  int (*OnUpdateMediaRspVideoCodecParamNegotiation)(void* session, const OvraVideoCodecPara* codec);
  // Fills the host's codec list for codecType; the array stays the host's.
  int (*OnGetCurVideoMediaCodecPara)(void* session, OvraVideoCodecPara** list, int* count, int codecType);
  // Above 0 ends the call.
  int (*OnOvraSessionHeartbeatLost)(void* session, int lostCount);
  int (*OnOvraSessionHeartbeatRecoverd)(void* session);
  // The receiver's own answer refused the login or the media offer (its error code). When empty,
  // OnCreateOvraSessionError hears it as any other failed attempt.
  void (*OnOvraSessionRefused)(void* session, int error);
};

// The third argument of InitOvraSender.
struct OvraSenderConfig {
  int audio_tran_type;
  int audio_tran_ft;
  int video_tran_type;
  int video_tran_ft;
  int video_codec_flag;
  int ctrl_tran_type;
  int ctrl_tran_ft;
  // Filled by the host (heartbeat interval, warning limit, lost maximum) but not applied by
  // InitOvraSender: SetOvraHeartbeatPara sets those.
  int reserved_hb_interval;
  int reserved_hb_warn_times;
  int reserved_hb_max_times;
  char sender_id[128];
  int device_type;
};

/*
 * Turns a control session's events into calls of the host's callback table. Each method tests its
 * table entry at the moment of the call and passes the session handle in front of the event's own
 * values. Media records and channels are first converted to the host's plain structs, which live
 * on the stack here and are handed over by pointer, so they last only as long as the callback.
 */
#include "casting/control/ctrl/ovra2_ctrl_session_user.h"

#include <cstdio>

#include "casting/base/ov_log.h"

namespace ovra {

namespace {

constexpr int kAudioSampleRate = 48000;
constexpr int kAudioChannels = 2;

// The C string belongs to channel.ip, so channel must stay alive and unchanged while the pointer
// is in use.
OvraMediaChannel toChannel(const Ovra2ChannelInfo& channel) {
  return OvraMediaChannel{channel.ip.c_str(), channel.port, channel.tran_type, channel.tran_ft,
                          channel.payload_type};
}

}  // namespace

const OvraVideoCodecPara* ovraToCodecPara(const std::shared_ptr<VideoMediaInfo>& media, OvraVideoCodecPara& out) {
  if (!media) return nullptr;
  OV_LOG(OV_LOG_DEBUG,
         "checkZeroInitialized frame_rate: %d, max_frame_rate: %d, codec: %d, resolution_width:%d,"
         "resolution_height:%d, bitrate:%d ",
         media->framerate, media->max_framerate, media->codec, media->width, media->height, media->bitrate);
  // The initializer follows the host struct's order, with bitrate ahead of codec and size; the
  // media record orders its members differently.
  out = OvraVideoCodecPara{media->framerate, media->max_framerate, media->bitrate,
                           media->codec,     media->width,         media->height};
  // One nonzero value is enough: a record with only codec 2 gives &out. With six zeros the result
  // is null, although out has been written.
  bool allZero = out.framerate == 0 && out.max_framerate == 0 && out.bitrate == 0 && out.codec == 0 &&
                 out.width == 0 && out.height == 0;
  return allZero ? nullptr : &out;
}

void Ovra2CtrlSessionUserImp::onCreateSessionError(int reason) {
  if (callbacks_.OnCreateOvraSessionError) callbacks_.OnCreateOvraSessionError(session_, reason);
}

void Ovra2CtrlSessionUserImp::onRefused(int error) {
  if (callbacks_.OnOvraSessionRefused) {
    callbacks_.OnOvraSessionRefused(session_, error);
  } else {
    // A host without a refusal callback still hears of it, as a creation error with the same code.
    onCreateSessionError(error);
  }
}

bool Ovra2CtrlSessionUserImp::onOpenMedia(const std::string& ip, int videoPort, int audioPort, int reserved1,
                                          int reserved2, const std::shared_ptr<VideoMediaInfo>& media) {
  if (!callbacks_.OnOvraOpenMedia) return false;
  OvraVideoCodecPara para{};
  const OvraVideoCodecPara* codec = ovraToCodecPara(media, para);
  // Only 0 from the host means accepted; positive and negative results both become false.
  return callbacks_.OnOvraOpenMedia(session_, ip.c_str(), videoPort, audioPort, reserved1, reserved2, codec) == 0;
}

bool Ovra2CtrlSessionUserImp::onOpenMediaV2(const Ovra2ChannelInfo& video,
                                            const std::shared_ptr<VideoMediaInfo>& media,
                                            const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) {
  // An empty V2 entry refuses the media; there is no fallback to OnOvraOpenMedia.
  if (!callbacks_.OnOvraOpenMediaV2) return false;
  OvraVideoCodecPara para{};
  OvraMediaChannel videoChannel = toChannel(video);
  OvraMediaChannel audioChannel = toChannel(audio);
  OvraMediaChannel mouseChannel = toChannel(mouse);
  OvraAudioFormat format{kAudioSampleRate, kAudioChannels, 0};
  // The descriptor points at the locals above, para included, so they must all outlive the
  // callback below.
  OvraMediaDesp desp{&videoChannel, ovraToCodecPara(media, para), &audioChannel, &format, &mouseChannel};
  return callbacks_.OnOvraOpenMediaV2(session_, &desp) == 0;
}

void Ovra2CtrlSessionUserImp::onSessionEnd(int reason) {
  if (callbacks_.OnOvraSessionEnd) callbacks_.OnOvraSessionEnd(session_, reason);
}

void Ovra2CtrlSessionUserImp::onSessionUpdate(int ctrl, int value) {
  if (callbacks_.OnOvraSessionUpdate) callbacks_.OnOvraSessionUpdate(session_, ctrl, value);
}

void Ovra2CtrlSessionUserImp::onSessionNotify(int status) {
  if (callbacks_.OnOvraSessionNotify) callbacks_.OnOvraSessionNotify(session_, status);
}

int Ovra2CtrlSessionUserImp::onMediaNegotiation(const std::shared_ptr<VideoMediaInfo>& media) {
  if (!callbacks_.OnUpdateMediaRspVideoCodecParamNegotiation) return 0;
  OvraVideoCodecPara para{};
  const OvraVideoCodecPara* codec = ovraToCodecPara(media, para);
  if (codec != nullptr) {
    OV_LOG(OV_LOG_INFO,
           "UpdateMediaRsp negotiation_param:{framerate:%d max_framrate=%d bitrate:%d codec:%d width:%d height:%d}",
           codec->framerate, codec->max_framerate, codec->bitrate, codec->codec, codec->width, codec->height);
  }
  // The host is asked even when codec is null, and its answer goes back unchanged.
  return callbacks_.OnUpdateMediaRspVideoCodecParamNegotiation(session_, codec);
}

int Ovra2CtrlSessionUserImp::onHeartbeatLost(int lostCount) {
  if (!callbacks_.OnOvraSessionHeartbeatLost) return 0;
  return callbacks_.OnOvraSessionHeartbeatLost(session_, lostCount);
}

void Ovra2CtrlSessionUserImp::onHeartbeatRestored() {
  if (callbacks_.OnOvraSessionHeartbeatRecoverd) callbacks_.OnOvraSessionHeartbeatRecoverd(session_);
}

}  // namespace ovra

// The host's answers about video codec parameters: checking a receiver's media update against the
// local limits, and the parameters offered to the receiver.
#pragma once

#include "casting/control/ctrl/ovra_sender_types.h"
#include "casting/host/encode_scene.h"

// The highest framerate the host reports to, and accepts from, a receiver.
inline constexpr int kMaxReportedFramerate = 60;

// Refusal codes of a media update; 0 accepts it.
enum MediaUpdateRefusal : int {
  kFramerateTooHigh = 1,
  kWidthAndHeightTooLarge = 4,
  kWidthTooLarge = 5,
  kHeightTooLarge = 6,
  kNoCodecPara = 7,
};

// The local limits a media update is checked against.
struct EncodeLimits {
  int maxEncodeWidth = 0;
  int maxEncodeHeight = 0;
};

// 0 when the encoder can take `para`, else the refusal; the framerate is checked before the size.
int NegotiateVideoCodecParam(const OvraVideoCodecPara& para, const EncodeLimits& limits);

// The answer to a receiver's media update: kNoCodecPara without parameters, else the negotiation's
// result (a refusal is logged). On 0 the host applies the parameters to the encoder.
int AnswerMediaUpdate(const OvraVideoCodecPara* para, const EncodeLimits& limits);

// What the parameters offered to the receiver are made from.
struct CodecParaInputs {
  EncodeLimits limits;
  int captureWidth = 0;
  int captureHeight = 0;
  int receiverFtBits = 0;  // from login; bit 4 lifts the receiver's size cap
  int receiverMaxWidth = 0;
  int receiverMaxHeight = 0;
  int mirrorFramerate = 0;  // used when no scene gives a configuration
  int mirrorBitrate = 0;
};

// The one H.264 entry the host hands the session layer: the captured size within the encode limits
// (and the receiver's, unless bit 4 says otherwise), framerate and bitrate from `scene` for that
// size. `scene` may be null.
OvraVideoCodecPara CurrentVideoCodecPara(const CodecParaInputs& inputs, const EncodeScene* scene);

#include "casting/host/codec_negotiation.h"

#include <algorithm>

#include "casting/platform/zelog/zelog_line.h"

namespace {

constexpr int kCodecH264 = 1;
// A receiver that sets this fault-tolerance bit takes any size the sender encodes.
constexpr int kReceiverAnySizeBit = 16;

}  // namespace

int NegotiateVideoCodecParam(const OvraVideoCodecPara& para, const EncodeLimits& limits) {
  if (para.framerate > kMaxReportedFramerate) return kFramerateTooHigh;
  ZELOG_LINE(4,
           "NegotiateVideoCodecParam max_enc_res_width:%d max_enc_res_height:%d resolution_width:%d "
           "resolution_height:%d",
           limits.maxEncodeWidth, limits.maxEncodeHeight, para.width, para.height);
  const bool wide = para.width > limits.maxEncodeWidth;
  const bool tall = para.height > limits.maxEncodeHeight;
  if (wide && tall) return kWidthAndHeightTooLarge;
  if (wide) return kWidthTooLarge;
  if (tall) return kHeightTooLarge;
  return 0;
}

int AnswerMediaUpdate(const OvraVideoCodecPara* para, const EncodeLimits& limits) {
  if (!para) {
    ZELOG_LINE(2, "");
    return kNoCodecPara;
  }
  const int result = NegotiateVideoCodecParam(*para, limits);
  if (result != 0) ZELOG_LINE(2, "NegotiateVideoCodecParam ret:%d", result);
  return result;
}

OvraVideoCodecPara CurrentVideoCodecPara(const CodecParaInputs& inputs, const EncodeScene* scene) {
  OvraVideoCodecPara para{};
  para.codec = kCodecH264;
  para.max_framerate = kMaxReportedFramerate;
  para.width = std::min(inputs.limits.maxEncodeWidth, inputs.captureWidth);
  para.height = std::min(inputs.limits.maxEncodeHeight, inputs.captureHeight);
  if (!(inputs.receiverFtBits & kReceiverAnySizeBit)) {
    para.width = std::min(para.width, inputs.receiverMaxWidth);
    para.height = std::min(para.height, inputs.receiverMaxHeight);
  }
  const auto config = scene ? scene->lookup(para.width, para.height, kCodecH264) : nullptr;
  if (config) {
    para.framerate = config->framerate;
    para.bitrate = config->bitrate;
    ZELOG_LINE(4, "OnGetCurVideoMediaCodecPara %dx%d framerate:%d bitrate:%d", para.width, para.height,
             para.framerate, para.bitrate);
  } else {
    para.framerate = inputs.mirrorFramerate;
    para.bitrate = inputs.mirrorBitrate;
  }
  return para;
}

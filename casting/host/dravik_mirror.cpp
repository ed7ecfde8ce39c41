// Mirroring control: starting and stopping the cast, the mirror and encoder settings, and the small session
// requests the host makes while casting.
#include <cctype>
#include <cstring>
#include <string_view>

#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/host/dravik.h"
#include "casting/platform/zelog/zelog_line.h"

namespace dravik {
namespace {

constexpr size_t kMaxCustomInfo = 256;
constexpr int kMaxQp = 51;
enum SessionUpdate : int { kFullscreenOn = 0, kFullscreenOff = 1 };

void LogMirrorConfig(const MirrorConfig& c) {
  ZELOG_LINE(4, "framerate: %dfps, bitrate: %dkbps, QP value: %d, GOP: %ds,width: %d,height: %d. MirrorMode:%d",
             c.framerate, c.bitrate, c.qp, c.gop, c.width, c.height, c.mirrorMode);
}

// "^([A-Fa-f0-9]{2}[-,:]){5}[A-Fa-f0-9]{2}$", and at least one ":" or "-" somewhere.
bool IsMacAddress(std::string_view text) {
  if (text.size() != 17 || text.find_first_of(":-") == std::string_view::npos) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = i % 3 == 2 ? (c == '-' || c == ',' || c == ':') : std::isxdigit(c) != 0;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int Dravik::startMirror() {
  ResetReversePara();
  int window = pipeline_ != nullptr ? pipeline_->targetWindow() : -1;
  if (window == -1) window = lostWindow_;
  ZELOG_LINE(4, "start Mirror,wnd:%d ", window);
  const bool capturing = pipeline_ != nullptr && pipeline_->isCapturing();
  if (window != -1 && !capturing && !windowSelected_) {
    if (void* session = session_.exchange(nullptr)) HangUp(session);
    ZELOG_LINE(4, "session end err:E_TARGET_WINDOW_NOT_EXIST");
    CallEnd(E_TARGET_WINDOW_NOT_EXIST);
    return -1;
  }
  bool noRate;
  {
    std::lock_guard lock(state_);
    noRate = encode_.framerate == 0 || encode_.bitrate == 0;
  }
  if (noRate) {
    ZELOG_LINE(3, "No valid framerate param or no valid maxBitrate");
    ZELOG_LINE(4, "Reset mirror mode to performance mode");
    setMirrorMode(0);
  }
  PipraEncodeConfig config;
  RemoteMedia media;
  bool videoTcp;
  {
    std::lock_guard lock(state_);
    if (hasReceiverDesc_) {
      encode_.framerate = receiverDesc_.framerate;
      encode_.bitrate = receiverDesc_.bitrate;
      encode_.width = receiverDesc_.width;
      encode_.height = receiverDesc_.height;
    }
    config = encode_;
    media = media_;
    videoTcp = plan_.videoTcp != 0;
  }
  if (pipeline_ != nullptr) {
    if (videoTcp) {
      ZELOG_LINE(4, "start configure network,video protocal: TCP.");
      pipeline_->startTcpMedia(media.ip.c_str(), media.videoPort, media.audioPort, media.mousePort);
    } else {
      ZELOG_LINE(4, "start configure network,video protocal: UDP.");
      pipeline_->startUdpMedia(media.ip.c_str(), media.videoPort, media.audioPort, media.mousePort,
                               media.videoBitrateKbps, media.videoFt, media.audioFt);
    }
    if (pipeline_->setVideoPayloadType(media.videoPayloadType) != 0) {
      ZELOG_LINE(2, "video payload type %d refused by the pipeline.", media.videoPayloadType);
    }
  }
  SendScreenKind();
  ApplySceneQp(config);
  {
    std::lock_guard lock(state_);
    encode_.qmin = config.qmin;
    encode_.qmax = config.qmax;
  }
  if (pipeline_ != nullptr) {
    pipeline_->setEncodeConfig(&config);
    if (pipeline_->startCapture() != 0) {
      // Nothing would reach the receiver: it is told by the hang-up, the host by the answer and the call end.
      const std::string cause = "video could not start: " + PipelineError();
      ZELOG_LINE(2, "%s", cause.c_str());
      StopCapture();
      if (void* session = session_.exchange(nullptr)) HangUp(session);
      CallEnd(E_MEDIA_NOT_STARTED, false, cause);
      return E_MEDIA_NOT_STARTED;
    }
  }
  mirroring_ = true;
  return 0;
}

int Dravik::stopMirror() {
  ZELOG_LINE(4, "stopMirroring start isMirroring:%d", mirroring_.load() ? 1 : 0);
  mirroring_ = false;
  if (pipeline_ == nullptr || !pipeline_->isCapturing()) return 0;
  ZELOG_LINE(4, "stopMirroring start1");
  StopCapture();
  ZELOG_LINE(4, "stopMirroring done");
  if (void* session = session_.exchange(nullptr)) HangUp(session);
  ZELOG_LINE(4, "DestroyOvraSession done");
  return 0;
}

int Dravik::setMirrorMode(int mode) {
  ZELOG_LINE(4, "Set Mirror Mode %d", mode);
  mirroring_ = false;
  PipraEncodeConfig config;
  {
    std::lock_guard lock(state_);
    mirror_.mirrorMode = mode;
    LogMirrorConfig(mirror_);
    if (mirror_.framerate == 0 || mirror_.bitrate == 0) {
      mirror_.framerate = 15;
      mirror_.bitrate = 2000;
      mirror_.gop = 10;
      mirror_.qp = 23;
    }
    if (mode == 1) {
      for (PipraEncodeConfig* c : {&mirror_, &encode_}) {
        if (c->width == 0) c->width = 1920;
        if (c->height == 0) c->height = 1080;
      }
    }
    if (mode != 0 && mode != 1) return -1;
    encode_.mirrorMode = mode;
    config = encode_;
  }
  if (pipeline_ != nullptr) pipeline_->setEncodeConfig(&config);
  return 0;
}

int Dravik::requestFullscreen() { return SendFullscreen(kFullscreenOn); }
int Dravik::exitFullscreen() { return SendFullscreen(kFullscreenOff); }

int Dravik::SendFullscreen(int ctrl) {
  ZELOG_LINE(4, "");
  void* session = session_.load();
  if (session == nullptr) {
    ZELOG_LINE(2, "No valid session.");
    return -1;
  }
  SendOvraSessionUpdate(session, ctrl, 0);
  return 0;
}

int Dravik::setMachineMACAddr(const char* mac) {
  if (mac == nullptr) return -1;
  const std::string text = mac;
  {
    std::lock_guard lock(state_);
    mac_ = text;  // kept even when it is no MAC address, as the session carries whatever the host gave
  }
  return IsMacAddress(text) ? 0 : -2;
}

int Dravik::setCustomInfo(const char* info) {
  if (info == nullptr) return -1;
  if (std::strlen(info) > kMaxCustomInfo) return -2;
  std::lock_guard lock(state_);
  customInfo_ = info;
  return 0;
}

int Dravik::pauseMedia() { return pipeline_ != nullptr ? pipeline_->pauseMedia() : -1; }
int Dravik::resumeMedia() { return pipeline_ != nullptr ? pipeline_->resumeMedia() : -1; }

int Dravik::customVideoEncodecProperty(const CustomEncodeProperty* p) {
  if (p == nullptr || p->framerate == 0 || p->bitrate == 0 || static_cast<unsigned>(p->qp) > kMaxQp) return -1;
  PipraEncodeConfig config;
  {
    std::lock_guard lock(state_);
    mirror_.framerate = p->framerate;
    mirror_.qp = p->qp;
    mirror_.bitrate = p->bitrate;
    mirror_.gop = p->gop;
    mirror_.width = p->width;
    mirror_.height = p->height;
    mirror_.preset = 1;  // "superfast"
    mirror_.qmin = mirror_.qmax = 0;
    encode_ = mirror_;
    config = encode_;
  }
  ZELOG_LINE(4, "custom mirror configuration.");
  ZELOG_LINE(4, "framerate: %dfps, bitrate: %dkbps, QP value: %d, GOP: %ds,width: %d,height: %d.", config.framerate,
             config.bitrate, config.qp, config.gop, config.width, config.height);
  if (pipeline_ != nullptr) pipeline_->setEncodeConfig(&config);
  return 0;
}

int Dravik::changeVideoCodecParam(int width, int height, int bitrate, int framerate) {
  PipraEncodeConfig config;
  {
    std::lock_guard lock(state_);
    if (width != 0) encode_.width = width;
    if (height != 0) encode_.height = height;
    if (bitrate != 0) encode_.bitrate = bitrate;
    if (framerate != 0) encode_.framerate = framerate;
    config = encode_;
  }
  ApplySceneQp(config);
  {
    std::lock_guard lock(state_);
    encode_.qmin = config.qmin;
    encode_.qmax = config.qmax;
  }
  return pipeline_ != nullptr ? pipeline_->changeEncodeConfig(&config) : -1;
}

int Dravik::SetEncodeSceneConf(const char* text) { return scenes_.SetEncodeSceneConf(text); }

void Dravik::ApplySceneQp(PipraEncodeConfig& config) {
  const QpRange range = EncoderQpRange(*scenes_.current(), config.width, config.height);
  config.qmin = range.qmin;
  config.qmax = range.qmax;
}

}  // namespace dravik

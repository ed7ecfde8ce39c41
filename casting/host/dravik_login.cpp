// Logging in to a receiver, the transport both ends agree on, and the session layer's handlers that answer it.
// The handlers run on the protocol stack's loop thread; login waits on a host thread.
#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/host/codec_negotiation.h"
#include "casting/host/dravik.h"
#include "casting/platform/zelog/zelog_line.h"

namespace dravik {

int Dravik::login(const char* ip, uint16_t port) { return login(ip, port, ""); }

// The empty PIN is deliberate, since a null one makes the full login return kNullPin. The literal
// 0 is an int, so it selects the overload below and not the one taking a LoginPara pointer.
int Dravik::login(const char* ip, uint16_t port, const char* pin) { return login(ip, port, pin, "", "", 0); }

// Callers that know nothing of the receiver get fault-tolerance bits 0 and a 1920x1080 limit. With
// ft 0 the common bits are 0 whatever the local ones are.
int Dravik::login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo, int) {
  const LoginPara para{0, 1920, 1080};
  return login(ip, port, pin, deviceName, customInfo, &para);
}

// Blocks until a session handler on the loop thread signals connect_ or kLoginWaitLimit passes, so
// it must not be called from that loop thread. Returns 0 once the receiver's media ports are
// stored, otherwise the code that ended the attempt. The previous session is given up first, even
// if this attempt then fails.
int Dravik::login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo,
                  const LoginPara* para) {
  const LoginPara limits = para != nullptr ? *para : LoginPara{0, 1920, 1080};
  // A login replaces the capture of the session before, which may fail on its own meanwhile: that failure is
  // the earlier session's, already ended, and must not end this one.
  const CaptureEnding replacing(stoppingCapture_);
  ZELOG_LINE(4, "login remote_receiver_ft:%d remote_max_w:%d remote_max_h:%d", limits.ft, limits.maxWidth,
             limits.maxHeight);
  {
    std::lock_guard lock(state_);
    loginPara_ = limits;
    customInfo_ = customInfo != nullptr ? customInfo : "";
    // An empty or null name keeps the one already stored, whereas a null customInfo clears the
    // earlier text.
    if (deviceName != nullptr && deviceName[0] != '\0') deviceName_ = deviceName;
  }
  // The exchange takes the session out of session_ before it is destroyed, so no other thread can
  // pick up the same handle and end it twice. HangUp also records it in hungUp_, which is how its
  // late end report is kept from answering this login.
  if (sendInf_ != nullptr)
    HangUp(session_.exchange(nullptr));
  else
    ZELOG_LINE(3, "Ovra sender ");
  if (pipeline_ != nullptr && pipeline_->isCapturing()) stopMirror();
  if (pin == nullptr) {
    ZELOG_LINE(2, "invalide pin code str param:Null Pointer Exception");
    KeepEnd(kNullPin, false, {});
    return kNullPin;
  }

  // Must come before the session is created: a handler may signal while CreateOvraSessionEx is
  // still running, and a reset after that would discard the answer.
  connect_.reset();
  int bits;
  {
    std::lock_guard lock(state_);
    remoteIp_ = ip != nullptr ? ip : "";
    // Only bits that both ends have survive. A receiver with ft 17 (0x11) against local bits 0x13
    // gives 0x11. The session parameters below still carry the receiver's own ft, not this
    // intersection.
    bits = limits.ft & localBits_;
  }
  ApplyTransport(bits);

  // The texts the session layer copies live in these locals for the duration of the call.
  std::string remoteIp, name, mac, extinfo;
  int castType = 0, mirrorMode;
  {
    std::lock_guard lock(state_);
    remoteIp = remoteIp_;
    name = deviceName_;
    mac = mac_;
    extinfo = customInfo_;
    mirrorMode = mirror_.mirrorMode;
  }
  // Mirror mode 0 gives 1 on a virtual screen and 0 on another; mode 1 gives 2; other modes give
  // 0. Without a pipeline it stays 0.
  if (pipeline_ != nullptr) castType = mirrorMode == 0 && IsVirtualScreen() ? 1 : mirrorMode == 1 ? 2 : 0;
  const OvraSessionParams params{ip != nullptr ? remoteIp.c_str() : nullptr,
                                 port,
                                 castType,
                                 limits.ft,
                                 pin,
                                 name.c_str(),
                                 mac.c_str(),
                                 extinfo.c_str()};
  ZELOG_LINE(4, "CreateOvraSessionEx mirrorMode:%d cast_type:%d remote_receiver_ft:%d remote_max_w:%d remote_max_h:%d",
             mirrorMode, castType, limits.ft, limits.maxWidth, limits.maxHeight);
  void* session = CreateOvraSessionEx(&params);  // no lock held: it waits for the loop thread
  session_ = session;
  void* reused = session;
  hungUp_.compare_exchange_strong(reused, nullptr);  // a new session at an ended one's address is not ended
  // A failed compare_exchange overwrites its expected value with what it found, so the handle has
  // to be put back before the second comparison.
  reused = session;
  reportedEnded_.compare_exchange_strong(reused, nullptr);
  // A zero wait only polls: it tells a creation that a handler has already answered from one that
  // failed without any report.
  if (session == nullptr && connect_.wait(std::chrono::steady_clock::duration::zero())) {
    // A receiver that refuses at once can end the attempt on the loop thread before the creation returns: its
    // reason has reached the host already and is the answer.
    int result;
    {
      std::lock_guard lock(state_);
      result = result_;
    }
    connect_.reset();
    ZELOG_LINE(2, "session connection failed before its creation returned mResult:%d", result);
    return result;
  }
  // No handler has reported this failure, so the host is told from here.
  if (session == nullptr) {
    ZELOG_LINE(2, "%d CreateOvraSession return invalid handle onCallEnd,mREsult:%d", __LINE__, kNoSessionCreated);
    CallEnd(kNoSessionCreated);
    return kNoSessionCreated;
  }

  int result;
  // Handlers store result_ before they signal, so a successful wait guarantees that the value read
  // belongs to the answer.
  if (connect_.wait(kLoginWaitLimit)) {
    std::lock_guard lock(state_);
    result = result_;
  } else {
    ZELOG_LINE(2, "no answer from the session layer within %d s", static_cast<int>(kLoginWaitLimit.count()));
    void* expected = session;
    // Hangs up only if session_ still holds this session; if it does not, another thread has
    // already taken it over. Once HangUp has marked it, a late end report reaches the host but no
    // longer releases a login.
    if (session_.compare_exchange_strong(expected, nullptr)) HangUp(session);
    result = kConnectionLost;
    CallEnd(result);
  }
  if (result == 0)
    ZELOG_LINE(4, "session connection has been built");
  else
    ZELOG_LINE(2, "session connection failed mResult:%d", result);
  connect_.reset();
  return result;
}

// The sender's setters take no session argument, so login calls this before creating the session
// that is to use them. plan_ is stored last because state_ may not be held during the calls into
// the stack and the pipeline.
void Dravik::ApplyTransport(int bits) {
  const TransportPlan plan = TransportPlan::FromBits(bits);
  if (sendInf_ != nullptr) {
    SetOvraVideoTranType(plan.videoTcp);
    SetOvraVideoTranFt(plan.videoFt);
    SetOvraAudioTranType(0);
    SetOvraAudioTranFt(plan.audioFt);
    SetOvraCtrlTranType(plan.ctrlTcp);
    SetOvraCtrlTranFt(plan.ctrlFt);
  }
  if (pipeline_ != nullptr) pipeline_->setTransport(plan.videoTcp);
  std::lock_guard lock(state_);
  plan_ = plan;
}

int Dravik::switchTransMode(int mode) {
  ZELOG_LINE(4, "switch to %d", mode);
  {
    std::lock_guard lock(state_);
    plan_.videoTcp = mode;
  }
  if (pipeline_ != nullptr && pipeline_->setTransport(mode) != 0) {
    ZELOG_LINE(2, "Failed to switch video & audio transport");
    return -1;
  }
  ApplyTransport(0);
  ZELOG_LINE(4, "trans mode switch finished");
  return 0;
}

void Dravik::enableWeakNetworkFt(bool enable) { SetWeakNetFt(enable ? kWeakNetBits : kPlainNetBits); }

// Changes the stored bits and plan_ at once, so getTransType reflects them, but touches neither
// the sender nor the pipeline. Setting the same bits again returns early and so keeps the plan
// that the last login agreed on.
void Dravik::SetWeakNetFt(int bits) {
  std::lock_guard lock(state_);
  if (bits == localBits_) return;
  ZELOG_LINE(4, "===SetWeakNetFt from %d to %d", localBits_, bits);
  localBits_ = bits;
  plan_ = TransportPlan::FromBits(bits);
}

// The entries are matched by position, so their order must follow SessionHandlers. Each capturing
// lambda holds a bare this, which is why the destructor stops or unbinds the sender before the
// members go. The first and last entries share one method; the last marks the failure as the
// receiver's own answer.
SessionHandlers Dravik::Handlers() {
  return SessionHandlers{
      [this](void* session, int reason) { OnCreateOvraSessionError(session, reason); },
      [this](void*, const char*, int videoPort, int audioPort, int, int, const OvraVideoCodecPara* codec) {
        return OnOvraOpenMedia(videoPort, audioPort, codec);
      },
      [this](void*, const OvraMediaDesp* media) { return OnOvraOpenMediaV2(media); },
      [this](void* session, int error) { OnOvraSessionEnd(session, error); },
      [this](void*, int ctrl, int) { OnOvraSessionUpdate(ctrl); },
      [this](void*, int value) { return OnOvraSessionNotify(value); },
      [](const char*, int, const char*, const char*) {},
      [this](void*, const OvraVideoCodecPara* codec) { return OnUpdateMediaRspVideoCodecParamNegotiation(codec); },
      [this](void*, OvraVideoCodecPara** list, int* count, int) { return OnGetCurVideoMediaCodecPara(list, count); },
      [this](void*, int lostCount) {
        ZELOG_LINE(4, "OnOvraSessionHeartbeatLost loss_count:%d", lostCount);
        return notify_ != nullptr ? notify_->onHeartbeatLost(lostCount) : 0;
      },
      [this](void*) {
        ZELOG_LINE(4, "OnOvraSessionHeartbeatRecoverd.");
        if (notify_ != nullptr) notify_->onHeartbeatRecovered();
        return 0;
      },
      [this](void* session, int error) { OnCreateOvraSessionError(session, error, true); },
  };
}

// The result is stored before the signal, as the waiting login reads it as soon as it wakes.
void Dravik::Finish(int result) {
  {
    std::lock_guard lock(state_);
    result_ = result;
  }
  connect_.signal();
}

void Dravik::OnCreateOvraSessionError(void* session, int reason, bool byReceiver) {
  ZELOG_LINE(4, "reason = %d", reason);
  if (session != nullptr) {
    void* expected = session;
    // Clears session_ only if it still names the failed session, so a late report cannot drop a
    // newer one.
    session_.compare_exchange_strong(expected, nullptr);
    HangUp(session);
  }
  KeepEnd(reason, byReceiver, {});  // before login returns
  Finish(reason);
  // Runs after login has been released, so the host may see login return before onCallEnd arrives.
  NotifyCallEnd(reason);
}

const OvraVideoCodecPara* Dravik::WithinLimits(const OvraVideoCodecPara* codec) const {
  if (codec == nullptr) return nullptr;
  const int refusal = NegotiateVideoCodecParam(*codec, EncodeLimits{maxEncodeWidth_, maxEncodeHeight_});
  // A refused record does not refuse the session: the open handlers treat null as "no record",
  // clear hasReceiverDesc_ and still let login succeed.
  if (refusal == 0) return codec;
  ZELOG_LINE(
      3, "the receiver's media record %dx%d %d fps is past the encoder's limits (%d): the sender's own settings stay",
      codec->width, codec->height, codec->framerate, refusal);
  return nullptr;
}

int Dravik::OnOvraOpenMedia(int videoPort, int audioPort, const OvraVideoCodecPara* offered) {
  const OvraVideoCodecPara* codec = WithinLimits(offered);
  RemoteMedia media;
  {
    std::lock_guard lock(state_);
    media_.ip = remoteIp_;
    media_.videoPort = static_cast<uint16_t>(videoPort);
    media_.audioPort = static_cast<uint16_t>(audioPort);
    // This form carries no mouse port, so it is taken as the one after video: 8000 gives 8001.
    media_.mousePort = static_cast<uint16_t>(videoPort + 1);
    // Neither does it carry fault tolerance or a payload type; both are reset so that values from
    // an earlier session's answer do not linger.
    media_.videoFt = media_.audioFt = 0;
    media_.videoPayloadType = 96;
    hasReceiverDesc_ = codec != nullptr;
    if (codec != nullptr) receiverDesc_ = *codec;
    result_ = 0;
    media = media_;
  }
  ZELOG_LINE(4, "remote ip = %s, video port = %d, audio port=%d,mouse port=%d", media.ip.c_str(), media.videoPort,
             media.audioPort, media.mousePort);
  // Signalled directly and not through Finish, because result_ was set under the same lock as
  // media_: a login that returns 0 finds the ports complete.
  connect_.signal();
  return 0;
}

int Dravik::OnOvraOpenMediaV2(const OvraMediaDesp* desp) {
  // Returns before anything is stored or signalled, so login keeps waiting for another report or
  // its time limit.
  if (desp == nullptr || desp->video == nullptr || desp->audio == nullptr) return -1;
  const OvraVideoCodecPara* codec = WithinLimits(desp->video_codec);
  RemoteMedia media;
  {
    std::lock_guard lock(state_);
    media_.ip = remoteIp_;
    media_.videoPort = static_cast<uint16_t>(desp->video->port);
    media_.audioPort = static_cast<uint16_t>(desp->audio->port);
    media_.mousePort = desp->mouse != nullptr ? static_cast<uint16_t>(desp->mouse->port) : 0;
    media_.videoFt = desp->video->tran_ft;
    media_.videoPayloadType = desp->video->payload_type;
    media_.audioFt = desp->audio->tran_ft;
    // Uses the receiver's bitrate when its record was accepted, otherwise the mirror setting,
    // which starts at 2000.
    media_.videoBitrateKbps = codec != nullptr ? codec->bitrate : mirror_.bitrate;
    hasReceiverDesc_ = codec != nullptr;
    if (codec != nullptr) receiverDesc_ = *codec;
    result_ = 0;
    media = media_;
  }
  ZELOG_LINE(4,
             "OnOvraOpenMediaV2 remote ip = %s, video port = %d, audio port=%d,mouse port=%d mVideoTranBitrateKbps=%d",
             media.ip.c_str(), media.videoPort, media.audioPort, media.mousePort, media.videoBitrateKbps);
  connect_.signal();
  return 0;
}

void Dravik::OnOvraSessionEnd(void* session, int error) {
  ZELOG_LINE(4, "error = %d", error);
  // session_ keeps the handle. onPipelineError compares the two, so a video failure that follows
  // this end is not reported as a second one.
  if (session != nullptr && session == session_.load()) reportedEnded_ = session;
  // The end of a session this side hung up on was described when it was ended: the report must not replace
  // that (a failed start's cause, say), whether it comes before or after.
  const bool endedHere = session != nullptr && session == hungUp_.load();
  // Nor may it answer a login that is waiting for a newer session.
  if (endedHere) {
    NotifyCallEnd(error);
    return;
  }
  KeepEnd(error, error == kReceiverHungUp, {});
  // Releases a login still waiting for media. If none is waiting, the event stays set until the
  // next login resets it.
  Finish(error);
  NotifyCallEnd(error);
}

void Dravik::OnOvraSessionUpdate(int ctrl) {
  ZELOG_LINE(4, "ctrltype:%d", ctrl);
  if (pipeline_ == nullptr) return;
  if (ctrl == 2)
    pipeline_->handleReceiverRequest();
  else if (ctrl == 5)
    pipeline_->pauseMedia();
  else if (ctrl == 6)
    pipeline_->resumeMedia();
}

int Dravik::OnOvraSessionNotify(int value) {
  ZELOG_LINE(4, "value = %d", value);
  {
    std::lock_guard lock(state_);
    sessionNotify_ = value != 0;
  }
  if (notify_ != nullptr) notify_->onSessionNotify(value != 0);
  return 0;
}

int Dravik::OnUpdateMediaRspVideoCodecParamNegotiation(const OvraVideoCodecPara* codec) {
  const int result = AnswerMediaUpdate(codec, EncodeLimits{maxEncodeWidth_, maxEncodeHeight_});
  if (codec == nullptr) return result;
  PipraEncodeConfig config;
  {
    std::lock_guard lock(state_);
    updateDesc_ = *codec;
    // A refused update is still remembered in updateDesc_, but the running encode settings stay as
    // they were.
    if (result != 0) return result;
    encode_.framerate = codec->framerate;
    encode_.bitrate = codec->bitrate;
    encode_.width = codec->width;
    encode_.height = codec->height;
    config = encode_;
  }
  // Works on the copy, after the new size is in it, since the quantiser bounds depend on the
  // encode size. Only those two fields are written back, so other changes made to encode_
  // meanwhile survive.
  ApplySceneQp(config);
  {
    std::lock_guard lock(state_);
    encode_.qmin = config.qmin;
    encode_.qmax = config.qmax;
  }
  if (pipeline_ != nullptr) pipeline_->changeEncodeConfig(&config);
  return 0;
}

int Dravik::OnGetCurVideoMediaCodecPara(OvraVideoCodecPara** list, int* count) {
  if (list == nullptr || count == nullptr) return -1;
  CodecParaInputs inputs;
  inputs.limits = {maxEncodeWidth_, maxEncodeHeight_};
  if (pipeline_ != nullptr) {
    inputs.captureWidth = pipeline_->captureWidth();
    inputs.captureHeight = pipeline_->captureHeight();
  }
  {
    std::lock_guard lock(state_);
    inputs.receiverFtBits = loginPara_.ft;
    inputs.receiverMaxWidth = loginPara_.maxWidth;
    inputs.receiverMaxHeight = loginPara_.maxHeight;
    inputs.mirrorFramerate = mirror_.framerate;
    inputs.mirrorBitrate = mirror_.bitrate;
  }
  // The shared pointer keeps this scene alive for the calculation even if the store switches to
  // another.
  const std::shared_ptr<const EncodeScene> scene = scenes_.current();
  // The caller receives a pointer to this member, not a copy, so the record must outlive the call;
  // the next request overwrites it.
  codecPara_ = CurrentVideoCodecPara(inputs, scene.get());
  *list = &codecPara_;
  *count = 1;
  return 0;
}

}  // namespace dravik

/*
 * Moves a casting attempt from login through setup to a connected call and its end. start() opens
 * a client session under a 3-second deadline, a good login sends the setup, and an accepted setup
 * hands the media to the host and may start heartbeats. A stop, timeout, refused login, refused
 * media or lost connection runs hangupCall() before dropClientSession(), because ending a
 * connected call still needs the client. The host hears through user_, which may be null and is
 * checked before each use.
 */
#include "casting/control/ctrl/ovra2_ctrl_session.h"

#include <algorithm>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"
#include "casting/control/ctrl/msg_fields.h"
#include "casting/control/ctrl/msg_mask.h"
#include "casting/control/ctrl/ovra2_call_client.h"
#include "casting/control/ctrl/ovra2_client_session.h"

namespace ovra {

namespace {

constexpr int kConnectTimeoutSeconds = 3;
constexpr int kSetupVideoPort = 30002;
constexpr int kSetupAudioPort = 30000;
constexpr int kSetupMousePort = 0;
const char* const kLoginUser = "marlo";

// A std::string can't be built from a null pointer, so a missing text becomes an empty one.
std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

const char* ovra2AgentStateName(int state) {
  switch (state) {
    case OVRA2_AGENT_STATE_INIT: return "OVRA2_AGENT_STATE_INIT";
    case OVRA2_AGENT_LOGIN_ING: return "OVRA2_AGENT_LOGIN_ING";
    case OVRA2_AGENT_LOGIN: return "OVRA2_AGENT_LOGIN";
    case OVRA2_AGENT_CALL_SETUP: return "OVRA2_AGENT_CALL_SETUP";
    case OVRA2_AGENT_CALL_CONNCTED: return "OVRA2_AGENT_CALL_CONNCTED";
    case OVRA2_AGENT_CALL_OVER: return "OVRA2_AGENT_CALL_OVER";
    default: return "UNKNOW_STATE";
  }
}

Ovra2CtrlSession::Ovra2CtrlSession(Ovra2CtrlSessionOwner& owner, const OvraSessionParams& params, Timing timing)
    : owner_(owner), timing_(timing) {
  params_.receiver_ip = textOrEmpty(params.receiver_ip);
  params_.port = params.port;
  params_.cast_type = params.cast_type;
  params_.name = textOrEmpty(params.name);
  params_.pin = textOrEmpty(params.pin);
  params_.receiver_ft = params.receiver_ft;
  params_.mac = textOrEmpty(params.mac);
  params_.extinfo = textOrEmpty(params.extinfo);
}

Ovra2CtrlSession::~Ovra2CtrlSession() {
  guard_.end();
  connect_timer_.reset();
  heartbeat_timer_.reset();
  dropClientSession();
}

void Ovra2CtrlSession::setState(int state) {
  // Setting the current state again leaves no log line, so the log shows real transitions only.
  if (state == state_) return;
  OV_LOG(OV_LOG_DEBUG, "Ovra2CtrlSession state from %s to %s", ovra2AgentStateName(state_), ovra2AgentStateName(state));
  state_ = state;
}

bool Ovra2CtrlSession::start() {
  OV_LOG(OV_LOG_INFO, "Ovra2CtrlSession start serviceip:%s", params_.receiver_ip.c_str());
  // The deadline covers the whole road to OVRA2_AGENT_CALL_CONNCTED, not just the socket's
  // connect.
  connect_timer_ = OvEventCtx::instance().loop().timer([this] { connectTimeout(); });
  if (connect_timer_) connect_timer_->arm(std::chrono::seconds(kConnectTimeoutSeconds));
  // On a repeated start() the earlier client is detached before a new one takes its place.
  dropClientSession();
  client_ = std::make_unique<Ovra2ClientSession>(this, this, owner_.settings());
  client_->setTransactionTickPeriod(timing_.transaction_tick);
  if (client_->open(params_.receiver_ip, params_.port, kLoginUser, params_.pin) != 0) return false;
  setState(OVRA2_AGENT_LOGIN_ING);
  return true;
}

void Ovra2CtrlSession::stop() {
  connect_timer_.reset();
  heartbeat_timer_.reset();
  // A connected call is reported to the host as ended with reason 0; before that state only the
  // hangup is sent and the host hears nothing.
  hangupCall(kReasonLocal);
  dropClientSession();
}

void Ovra2CtrlSession::sendUpdate(int ctrl, int value) {
  // call_ is looked at when the lambda runs on the loop, so an update for a call that has ended
  // meanwhile is dropped.
  guard_.runInLoop([this, ctrl, value] {
    if (call_) call_->sendUpdate(ctrl, value);
  });
}

void Ovra2CtrlSession::sendUpdateMedia(const std::shared_ptr<VideoMediaInfo>& media) {
  // Stricter than sendUpdate(), which needs only a call: before the media is accepted an offer is
  // silently dropped.
  if (state_ == OVRA2_AGENT_CALL_CONNCTED && media && call_) call_->sendUpdateMedia(media);
}

void Ovra2CtrlSession::connectTimeout() {
  // onSetupRejected() leaves this timer armed, and the check for OVRA2_AGENT_CALL_OVER is what
  // keeps a refused setup from being reported twice.
  if (state_ == OVRA2_AGENT_CALL_CONNCTED || state_ == OVRA2_AGENT_CALL_OVER) return;
  OV_LOG(OV_LOG_ERROR, "timeout for ctrl session to OVRA2_AGENT_CALL_CONNCTED stat");
  hangupCall(kReasonLocal);
  dropClientSession();
  reportCreateSessionError(kReasonConnectTimeout);
  setState(OVRA2_AGENT_STATE_INIT);
}

// An error ends the attempt in whatever state it arrives. A success counts only while logging in,
// so a repeated login answer can't send a second setup.
void Ovra2CtrlSession::onLogin(const std::string& token, int error) {
  if (error != 0) {
    hangupCall(kReasonLocal);
    dropClientSession();
    // The attempt has failed and the host hears it now; the connect timer must not report it again.
    connect_timer_.reset();
    reportRefusal(error);
    setState(OVRA2_AGENT_STATE_INIT);
    return;
  }
  // The log shows only whether a token came, never the token.
  const char* masked = token.empty() ? "" : kOvra2MsgMask;
  OV_LOG(OV_LOG_INFO, "Ovra2CtrlSession onLogin result token:%s", masked);
  if (state_ != OVRA2_AGENT_LOGIN_ING) {
    OV_LOG(OV_LOG_WARN, "Ovra2CtrlSession onLogin result token:%s in invalid state %s", masked,
           ovra2AgentStateName(state_));
    return;
  }
  setState(OVRA2_AGENT_LOGIN);
  forgetCall();
  sendSetup(token);
}

void Ovra2CtrlSession::sendSetup(const std::string& token) {
  forgetCall();
  if (!client_) return;
  call_ = client_->createCall(token);
  Ovra2CallClient::MediaList codecs;
  owner_.GetCurConfVideoCodecInfo(codecs, kSetupCodecType);
  std::shared_ptr<VideoMediaInfo> media;
  // The offered media is a copy of the host's first entry. It is left out when the receiver has
  // flag 0x10 or the host has no entries; the codec list is passed on either way.
  if ((params_.receiver_ft & kFtNoSetupMedia) == 0 && !codecs.empty()) media = ovra2CopyMedia(codecs.front());
  // Borrows pointers into params_, whose strings stay in place during the call.
  OvraSessionParams params{params_.receiver_ip.c_str(), params_.port,           params_.cast_type,
                           params_.receiver_ft,         params_.pin.c_str(),    params_.name.c_str(),
                           params_.mac.c_str(),         params_.extinfo.c_str()};
  const OvraCtxSettings& settings = owner_.settings();
  call_->sendSetup(params, kSetupVideoPort, kSetupAudioPort, kSetupMousePort, settings.device_type,
                   settings.video_tran_type, settings.audio_tran_type, media, codecs);
  setState(OVRA2_AGENT_CALL_SETUP);
}

void Ovra2CtrlSession::onCallAccepted(const Ovra2ChannelInfo& video, std::shared_ptr<VideoMediaInfo> media,
                                      const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) {
  // A second acceptance of the same setup finds another state and is ignored, so the host opens
  // its media once.
  if (state_ != OVRA2_AGENT_CALL_SETUP) {
    OV_LOG(OV_LOG_WARN, "Ovra2CtrlSession::onCallAccepted invalid state %s", ovra2AgentStateName(state_));
    return;
  }
  // With no user nobody can accept, so the state stays as it is and the connect timer runs on.
  if (user_ == nullptr) return;
  std::shared_ptr<VideoMediaInfo> copy = ovra2CopyMedia(media);
  bool accepted = user_->onOpenMediaV2(video, copy, audio, mouse);
  // The host has the attempt's outcome; a later connect timeout must not report on it.
  connect_timer_.reset();
  if (accepted) {
    setState(OVRA2_AGENT_CALL_CONNCTED);
    // The receiver opts in through bit 0x1. The period is unit times interval: 1000 ms and an
    // interval of 5 give a beat every 5 s.
    if ((params_.receiver_ft & kFtHeartbeat) != 0) {
      heartbeat_timer_ = OvEventCtx::instance().loop().timer([this] { heartbeatTick(); }, true);
      // An interval of 0 is accepted by the setter; as a timer period it would spin the loop and
      // flood the receiver, so the timer never runs faster than once per unit.
      if (heartbeat_timer_) {
        heartbeat_timer_->arm(timing_.heartbeat_unit * std::max(1, owner_.settings().heartbeat_interval.load()));
      }
    }
  } else {
    // The state is still OVRA2_AGENT_CALL_SETUP, so the receiver gets a hangup but the host, which
    // refused, gets no end event.
    hangupCall(kReasonLocal);
    dropClientSession();
    setState(OVRA2_AGENT_STATE_INIT);
  }
  current_media_ = copy;
}

// Counts a beat as lost before sending it, and OnCallHeartBeat() sets the count back to 0 on a
// good answer. With a warning limit of 3 and a maximum of 15, a silent receiver gets beats on
// ticks 1 to 3, the host is also asked on ticks 4 to 15, and tick 16 ends the call.
void Ovra2CtrlSession::heartbeatTick() {
  if ((params_.receiver_ft & kFtHeartbeat) == 0) return;
  // A hangup from the receiver ends the call without touching this timer, so the timer stops
  // itself on its next tick.
  if (state_ == OVRA2_AGENT_CALL_OVER) {
    if (heartbeat_timer_) heartbeat_timer_->disarm();
    return;
  }
  if (state_ != OVRA2_AGENT_CALL_CONNCTED) return;
  const OvraCtxSettings& settings = owner_.settings();
  ++lost_count_;
  int maximum = settings.heartbeat_lost_max_times;
  if (lost_count_ > maximum) {
    OV_LOG(OV_LOG_INFO, "lost_heartbeat %d over maxtimes %d so session end", lost_count_, maximum);
    endCallOnHeartbeat();
    return;
  }
  if (lost_count_ > settings.heartbeat_lost_warn_times && user_ != nullptr) {
    warned_ = true;
    OV_LOG(OV_LOG_INFO, "OnHeartbeatLost wran lost times:%d ", lost_count_);
    int result = user_->onHeartbeatLost(lost_count_);
    if (result > 0) {
      OV_LOG(OV_LOG_INFO, "OnHeartbeatLost wran res:%d so session end", result);
      endCallOnHeartbeat();
      return;
    }
  }
  if (call_) call_->sendHeartbeat();
}

void Ovra2CtrlSession::endCallOnHeartbeat() {
  hangupCall(kReasonHeartbeatLost);
  // Only disarmed, not destroyed, as this runs inside the timer's own callback.
  if (heartbeat_timer_) heartbeat_timer_->disarm();
}

void Ovra2CtrlSession::OnCallHeartBeat(int error) {
  if (error != 0) {
    OV_LOG(OV_LOG_ERROR, "OnCallHeartBeat err:%d", error);
    // Sent before OnCallEnd(), which forgets the call in a connected session.
    if (call_) call_->sendHangup();
    OnCallEnd(kReasonHeartbeatError);
    if (heartbeat_timer_) heartbeat_timer_->disarm();
    return;
  }
  lost_count_ = 0;
  if (warned_) {
    // Cleared before the callback, so the host hears of one recovery per warned loss, not one per
    // answer.
    warned_ = false;
    if (state_ == OVRA2_AGENT_CALL_CONNCTED && user_ != nullptr) user_->onHeartbeatRestored();
  }
}

// The single gate for reporting an end: state and call are changed before the host is told, so a
// further end, even one raised from within the callback, finds another state and is ignored.
void Ovra2CtrlSession::OnCallEnd(int reason) {
  if (state_ != OVRA2_AGENT_CALL_CONNCTED) return;
  OV_LOG(OV_LOG_INFO, "OnCallEnd err:%d", reason);
  setState(OVRA2_AGENT_CALL_OVER);
  forgetCall();
  if (user_ != nullptr) user_->onSessionEnd(reason);
}

void Ovra2CtrlSession::onSetupRejected(int error) {
  // Unlike after a refused login, the client session stays open until a later teardown drops it.
  setState(OVRA2_AGENT_CALL_OVER);
  forgetCall();
  reportRefusal(error);
}

void Ovra2CtrlSession::onRemoteUpdate(int ctrl, int value) {
  if (ctrl == kCtrlMediaReNegotiation) {
    OV_LOG(OV_LOG_INFO, "=== on receiver ReMediaNegotiation");
    // Without agreed media there is no current codec: ask the host for any codec, as the setup does.
    int codec = current_media_ ? current_media_->codec : kSetupCodecType;
    // This request is handled here and not passed to the host as an update; the event asks the
    // owner for a new offer instead.
    OvEventCtx::instance().runAsyncEvent(new MediaReNegotiationEvent(owner_, codec));
    return;
  }
  if (user_ != nullptr) user_->onSessionUpdate(ctrl, value);
}

void Ovra2CtrlSession::onNotify(int status) {
  if (user_ != nullptr) user_->onSessionNotify(status);
}

void Ovra2CtrlSession::onUpdateMedia(std::shared_ptr<VideoMediaInfo> media) {
  if (user_ == nullptr) return;
  std::shared_ptr<VideoMediaInfo> copy = ovra2CopyMedia(media);
  int result = user_->onMediaNegotiation(copy);
  // A request without media is still answered, so the receiver is not left waiting (or resending
  // on UDP); it changes nothing, so the agreed media stays.
  if (call_) call_->sendUpdateMediaRsp(result, media);
  if (copy) current_media_ = copy;
}

void Ovra2CtrlSession::onUpdateMediaRsp(std::shared_ptr<VideoMediaInfo> media) {
  if (user_ == nullptr) return;
  std::shared_ptr<VideoMediaInfo> copy = ovra2CopyMedia(media);
  user_->onMediaNegotiation(copy);
  current_media_ = copy;
}

// Only a connected call is reported as ended with this reason. Lost earlier, the connection leaves
// the connect timer running, and the host hears of the failure when that expires.
void Ovra2CtrlSession::onConnectionLost(int reason) {
  hangupCall(reason);
  dropClientSession();
  setState(OVRA2_AGENT_STATE_INIT);
}

void Ovra2CtrlSession::hangupCall(int reason) {
  if (!call_) return;
  // The hangup has to go first, since OnCallEnd() may release call_.
  call_->sendHangup();
  OnCallEnd(reason);
}

void Ovra2CtrlSession::forgetCall() {
  // Destroying the call goes through the client, so this must run before client_ is moved away; a
  // second run finds no call and does nothing.
  if (call_ && client_) client_->destroyCall(call_);
  call_.reset();
}

void Ovra2CtrlSession::dropClientSession() {
  if (!client_) return;
  // It lives until its deletion comes up on the loop and may still read messages meanwhile: they
  // must reach neither user.
  client_->setSessionUser(nullptr);
  client_->setCallUser(nullptr);
  client_->ResetTransactionDB();
  // Deferred because this can run inside one of the client's own callbacks, such as onLogin(). The
  // move leaves client_ null, so a repeated drop returns at the top.
  OvEventCtx::instance().loop().deleteLater(std::move(client_));
}

void Ovra2CtrlSession::reportRefusal(int error) {
  if (user_ != nullptr) user_->onRefused(error);
}

void Ovra2CtrlSession::reportCreateSessionError(int reason) {
  if (user_ != nullptr) user_->onCreateSessionError(reason);
}

}  // namespace ovra

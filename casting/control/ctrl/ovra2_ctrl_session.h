#pragma once
// The control session: one casting session with one receiver, from login to the end of the call.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "casting/base/ov_event_ctx.h"
#include "casting/control/ctrl/ovra2_ctrl_session_user.h"
#include "casting/control/ctrl/ovra2_session_user.h"
#include "casting/control/ctrl/ovra_ctx_settings.h"
#include "casting/control/ctrl/ovra_session_params.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

class Ovra2CallClient;
class Ovra2ClientSession;

// What a control session asks of the context that made it, which outlives it.
class Ovra2CtrlSessionOwner {
 public:
  virtual const OvraCtxSettings& settings() const = 0;
  // Appends the host's codec entries for codecType to list.
  virtual void GetCurConfVideoCodecInfo(std::vector<std::shared_ptr<VideoMediaInfo>>& list, int codecType) = 0;
  // The receiver asked to renegotiate the video: offer the host's entries for codecType.
  virtual void reNegotiateMedia(int codecType) = 0;

 protected:
  ~Ovra2CtrlSessionOwner() = default;
};

// The receiver asked to renegotiate the video parameters: posted to the loop, it has the owner offer
// the host's first codec entry.
class MediaReNegotiationEvent : public AyncEvent {
 public:
  MediaReNegotiationEvent(Ovra2CtrlSessionOwner& owner, int codecType) : owner_(owner), codec_type_(codecType) {}
  void run() override { owner_.reNegotiateMedia(codec_type_); }

 private:
  Ovra2CtrlSessionOwner& owner_;
  int codec_type_;
};

enum Ovra2AgentState {
  OVRA2_AGENT_STATE_INIT = 0,
  OVRA2_AGENT_LOGIN_ING = 1,
  OVRA2_AGENT_LOGIN = 2,
  OVRA2_AGENT_CALL_SETUP = 3,
  OVRA2_AGENT_CALL_CONNCTED = 4,
  OVRA2_AGENT_CALL_OVER = 5,
};

const char* ovra2AgentStateName(int state);

// Time bases of a control session; the product uses one second for both. Tests shorten them.
struct Ovra2CtrlTiming {
  std::chrono::milliseconds heartbeat_unit{1000};    // one unit of the heartbeat interval
  std::chrono::milliseconds transaction_tick{1000};  // the UDP transaction store's tick
};

// Drives one casting session with one receiver: login, setup, the accepted media, heartbeats, the
// receiver's updates and the end of the call, reported to the host through its user.
//
// Threads: everything runs on the loop thread, start() and stop() included (the context carries
// them there); sendUpdate() may be called from any thread and is posted.
class Ovra2CtrlSession : public IOvra2ClientSessionUser, public IOvra2CallUser {
 public:
  static constexpr int kReasonLocal = 0;
  static constexpr int kReasonConnectTimeout = -6;
  static constexpr int kReasonHeartbeatLost = -17;
  static constexpr int kReasonHeartbeatError = -31;
  static constexpr int kSetupCodecType = 255;
  static constexpr int kCtrlMediaReNegotiation = 9;
  static constexpr int kFtHeartbeat = 0x1;
  static constexpr int kFtNoSetupMedia = 0x10;

  using Timing = Ovra2CtrlTiming;

  Ovra2CtrlSession(Ovra2CtrlSessionOwner& owner, const OvraSessionParams& params, Timing timing = Timing());
  ~Ovra2CtrlSession() override;

  bool start();
  void stop();
  void sendUpdate(int ctrl, int value);
  void sendUpdateMedia(const std::shared_ptr<VideoMediaInfo>& media);
  void setState(int state);
  void setUser(Ovra2CtrlSessionUser* user) { user_ = user; }

  int state() const { return state_; }

  // IOvra2ClientSessionUser
  void onLogin(const std::string& token, int error) override;
  void onConnectionLost(int reason) override;
  // IOvra2CallUser
  void onCallAccepted(const Ovra2ChannelInfo& video, std::shared_ptr<VideoMediaInfo> media,
                      const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) override;
  void onRemoteUpdate(int ctrl, int value) override;
  void onNotify(int status) override;
  void OnCallEnd(int reason) override;
  void onSetupRejected(int error) override;
  void OnCallHeartBeat(int error) override;
  void onUpdateMediaRsp(std::shared_ptr<VideoMediaInfo> media) override;
  void onUpdateMedia(std::shared_ptr<VideoMediaInfo> media) override;

 private:
  // The parameters with texts of their own.
  struct Params {
    std::string receiver_ip;
    int port = 0;
    int cast_type = 0;
    std::string name;
    std::string reserved;
    std::string pin;
    int receiver_ft = 0;
    std::string mac;
    std::string extinfo;
  };

  void connectTimeout();
  void heartbeatTick();
  void sendSetup(const std::string& token);
  void endCallOnHeartbeat();
  // Sends "hangup" and ends the call with reason, when there is a call.
  void hangupCall(int reason);
  void forgetCall();
  // Detaches the client session from both its users and posts its destruction.
  void dropClientSession();
  void reportCreateSessionError(int reason);
  void reportRefusal(int error);

  Ovra2CtrlSessionOwner& owner_;
  Params params_;
  Timing timing_;
  int state_ = OVRA2_AGENT_STATE_INIT;
  std::unique_ptr<Ovra2ClientSession> client_;
  std::shared_ptr<Ovra2CallClient> call_;
  Ovra2CtrlSessionUser* user_ = nullptr;
  std::unique_ptr<LoopEvent> connect_timer_;
  std::unique_ptr<LoopEvent> heartbeat_timer_;
  int lost_count_ = 0;
  bool warned_ = false;
  std::shared_ptr<VideoMediaInfo> current_media_;
  LifetimeGuard guard_{OvEventCtx::instance().loop()};
};

}  // namespace ovra

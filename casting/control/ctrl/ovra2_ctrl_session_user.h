#pragma once
// How a control session reports to its host, and the adapter to the host's callback table.

#include <memory>
#include <string>

#include "casting/control/ctrl/ovra2_session_user.h"
#include "casting/control/ctrl/ovra_sender_types.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

// How a control session reports to its host. Called on the loop thread.
class Ovra2CtrlSessionUser {
 public:
  virtual void onCreateSessionError(int reason) = 0;
  virtual void onRefused(int error) = 0;  // by the receiver's answer to the login or the offer
  virtual bool onOpenMedia(const std::string& ip, int videoPort, int audioPort, int reserved1, int reserved2,
                           const std::shared_ptr<VideoMediaInfo>& media) = 0;
  virtual bool onOpenMediaV2(const Ovra2ChannelInfo& video, const std::shared_ptr<VideoMediaInfo>& media,
                             const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) = 0;
  virtual void onSessionEnd(int reason) = 0;
  virtual void onSessionUpdate(int ctrl, int value) = 0;
  virtual void onSessionNotify(int status) = 0;
  virtual int onMediaNegotiation(const std::shared_ptr<VideoMediaInfo>& media) = 0;
  virtual int onHeartbeatLost(int lostCount) = 0;
  virtual void onHeartbeatRestored() = 0;
  virtual ~Ovra2CtrlSessionUser() = default;
};

// Turns a control session's reports into calls of the host's callback table. Empty entries are
// skipped: open media then counts as refused, the other results as 0.
class Ovra2CtrlSessionUserImp : public Ovra2CtrlSessionUser {
 public:
  // session is the handle the host knows; callbacks is the context's table.
  Ovra2CtrlSessionUserImp(void* session, const OvraSendCallbacks& callbacks)
      : session_(session), callbacks_(callbacks) {}

  void onCreateSessionError(int reason) override;
  void onRefused(int error) override;
  bool onOpenMedia(const std::string& ip, int videoPort, int audioPort, int reserved1, int reserved2,
                   const std::shared_ptr<VideoMediaInfo>& media) override;
  bool onOpenMediaV2(const Ovra2ChannelInfo& video, const std::shared_ptr<VideoMediaInfo>& media,
                     const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) override;
  void onSessionEnd(int reason) override;
  void onSessionUpdate(int ctrl, int value) override;
  void onSessionNotify(int status) override;
  int onMediaNegotiation(const std::shared_ptr<VideoMediaInfo>& media) override;
  int onHeartbeatLost(int lostCount) override;
  void onHeartbeatRestored() override;

 private:
  void* session_;
  const OvraSendCallbacks& callbacks_;
};

// The host's form of a media record, filled into out. Prints the six values to standard output
// first; null for no record or one whose values are all 0.
const OvraVideoCodecPara* ovraToCodecPara(const std::shared_ptr<VideoMediaInfo>& media, OvraVideoCodecPara& out);

}  // namespace ovra

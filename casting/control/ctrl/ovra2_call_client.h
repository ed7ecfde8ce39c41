#pragma once
// The established call on a control connection and the call messages it sends.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "casting/control/ctrl/ovra2_msg.h"
#include "casting/control/ctrl/ovra_ctx_settings.h"
#include "casting/control/ctrl/ovra_session_params.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

// What a call needs of the connection it runs on. Used on the loop thread only.
class Ovra2CallLink {
 public:
  // The next sequence number of a call message.
  virtual int nextSeq() = 0;
  virtual const OvraCtxSettings& settings() const = 0;
  virtual int sendMsg(const Ovra2Msg& msg) = 0;

 protected:
  ~Ovra2CallLink() = default;
};

// The established call on a control connection: builds and sends the call messages with the
// call's token, its session identifier and the session's next sequence number. The sends may be
// started on any thread; they run on the loop thread, and not at all once the session is gone.
class Ovra2CallClient : public std::enable_shared_from_this<Ovra2CallClient> {
 public:
  using MediaList = std::vector<std::shared_ptr<VideoMediaInfo>>;

  // linkAlive expires when link is gone; the call's sends are dropped from then on.
  Ovra2CallClient(Ovra2CallLink& link, std::weak_ptr<void> linkAlive, const std::string& token);

  void sendSetup(const OvraSessionParams& params, int vport, int aport, int mport, int deviceType, int vtranType,
                 int atranType, const std::shared_ptr<VideoMediaInfo>& media, const MediaList& codecs);
  void sendHangup();
  void sendHeartbeat();
  void sendUpdate(int ctrl, int value);
  void sendUpdateMedia(const std::shared_ptr<VideoMediaInfo>& media);
  void sendUpdateMediaRsp(int errorCode, const std::shared_ptr<VideoMediaInfo>& media);

  const std::string& token() const { return token_; }
  int session() const { return session_.load(); }
  void setSession(int session) { session_.store(session); }

 private:
  // Runs work with the link on the loop thread, while the link lives.
  void withLink(std::function<void(Ovra2CallClient&, Ovra2CallLink&)> work);

  Ovra2CallLink& link_;
  std::weak_ptr<void> link_alive_;
  const std::string token_;
  std::atomic<int> session_{0};
};

}  // namespace ovra

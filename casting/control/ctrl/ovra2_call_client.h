#pragma once
// The established call on a control connection and the call messages it sends.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "casting/control/ctrl/ovra_session_params.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

class Ovra2ClientSession;

// The established call on a control connection: builds and sends the call messages with the
// call's token, its session identifier and the session's next sequence number. The sends may be
// started on any thread; they run on the loop thread, and not at all once the session is gone.
class Ovra2CallClient : public std::enable_shared_from_this<Ovra2CallClient> {
 public:
  using MediaList = std::vector<std::shared_ptr<VideoMediaInfo>>;

  Ovra2CallClient(Ovra2ClientSession& session, const std::string& token);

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
  // Runs work with the owning session on the loop thread, while the session lives.
  void withSession(std::function<void(Ovra2CallClient&, Ovra2ClientSession&)> work);

  Ovra2ClientSession& owner_;
  std::weak_ptr<int> owner_alive_;
  const std::string token_;
  std::atomic<int> session_{0};
};

}  // namespace ovra

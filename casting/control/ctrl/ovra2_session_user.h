#pragma once
// What a client session reports to its users: connection, login and call events.

#include <memory>
#include <string>

#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

// One media channel of an accepted call.
struct Ovra2ChannelInfo {
  std::string ip;
  int port = 0;
  int tran_type = 0;
  int tran_ft = 0;
  int payload_type = 0;  // RTP payload type
};

// Receives what a client session learns about its connection. Called on the loop thread.
class IOvra2ClientSessionUser {
 public:
  virtual ~IOvra2ClientSessionUser() = default;
  virtual void onLogin(const std::string& token, int error) = 0;
  virtual void onConnectionLost(int reason) = 0;
};

// Receives the events of the established call. Called on the loop thread; media records are
// copies that the user may keep.
class IOvra2CallUser {
 public:
  virtual ~IOvra2CallUser() = default;
  virtual void onCallAccepted(const Ovra2ChannelInfo& video, std::shared_ptr<VideoMediaInfo> media,
                              const Ovra2ChannelInfo& audio, const Ovra2ChannelInfo& mouse) = 0;
  virtual void onRemoteUpdate(int ctrl, int value) = 0;
  virtual void onNotify(int status) = 0;
  virtual void OnCallEnd(int reason) = 0;
  virtual void onSetupRejected(int error) = 0;
  virtual void OnCallHeartBeat(int error) = 0;
  virtual void onUpdateMediaRsp(std::shared_ptr<VideoMediaInfo> media) = 0;
  virtual void onUpdateMedia(std::shared_ptr<VideoMediaInfo> media) = 0;
};

}  // namespace ovra

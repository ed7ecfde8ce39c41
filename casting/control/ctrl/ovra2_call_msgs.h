#pragma once
// Messages exchanged during an established call.

#include <memory>
#include <string>

#include "casting/control/ctrl/ovra2_msg.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

class Ovra2Hangup : public Ovra2Msg {
 public:
  Ovra2Hangup() : Ovra2Msg("hangup", OVRA2_MSG_REQUEST, 0) {}
  Ovra2Hangup(const std::string& tokon, int session, int seq)
      : Ovra2Msg("hangup", OVRA2_MSG_REQUEST, seq), tokon(tokon), session(session) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2HangupRsp : public Ovra2Msg {
 public:
  Ovra2HangupRsp() : Ovra2Msg("hangup_rsp", OVRA2_MSG_RESPONSE, 0) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;
  int error = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

// Sent as a request; the receiver answers with the same type, carrying "error".
class Ovra2Heartbeat : public Ovra2Msg {
 public:
  Ovra2Heartbeat() : Ovra2Msg("heart_beat", OVRA2_MSG_REQUEST, 0) {}
  Ovra2Heartbeat(const std::string& tokon, int session, int seq)
      : Ovra2Msg("heart_beat", OVRA2_MSG_REQUEST, seq), tokon(tokon), session(session) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;
  int error = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2Update : public Ovra2Msg {
 public:
  Ovra2Update() : Ovra2Msg("update", OVRA2_MSG_REQUEST, 0) {}
  Ovra2Update(const std::string& tokon, int session, int seq, int ctrl, int value)
      : Ovra2Msg("update", OVRA2_MSG_REQUEST, seq), tokon(tokon), session(session), ctrl(ctrl), value(value) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;
  int ctrl = 0;
  int value = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2Notify : public Ovra2Msg {
 public:
  Ovra2Notify() : Ovra2Msg("notify", OVRA2_MSG_REQUEST, 0) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;
  int status = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2UpdateMedia : public Ovra2Msg {
 public:
  Ovra2UpdateMedia() : Ovra2Msg("update_media", OVRA2_MSG_REQUEST, 0) {}
  Ovra2UpdateMedia(const std::string& tokon, int session, int seq, const std::shared_ptr<VideoMediaInfo>& media);
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = -1;
  std::shared_ptr<VideoMediaInfo> v_media;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2UpdateMediaRsp : public Ovra2Msg {
 public:
  Ovra2UpdateMediaRsp() : Ovra2Msg("update_media_rsp", OVRA2_MSG_RESPONSE, 0) {}
  Ovra2UpdateMediaRsp(const std::string& tokon, int seq, int session, int error_code,
                      const std::shared_ptr<VideoMediaInfo>& media);
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;
  int error_code = 0;
  std::shared_ptr<VideoMediaInfo> v_media;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2MediaStatus : public Ovra2Msg {
 public:
  Ovra2MediaStatus() : Ovra2Msg("media_status", OVRA2_MSG_REQUEST, 0) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int session = 0;  // read when present, never written
  int audio_loserate = 0;
  int video_loserate = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2CommonRsp : public Ovra2Msg {
 public:
  Ovra2CommonRsp() : Ovra2Msg("common_rsp", OVRA2_MSG_RESPONSE, 0) {}
  Ovra2CommonRsp(const std::string& tokon, int seq, int error)
      : Ovra2Msg("common_rsp", OVRA2_MSG_RESPONSE, seq), tokon(tokon), error(error) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int error = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

}  // namespace ovra

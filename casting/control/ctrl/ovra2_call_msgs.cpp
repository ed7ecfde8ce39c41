#include "casting/control/ctrl/ovra2_call_msgs.h"

#include "casting/control/ctrl/msg_fields.h"

namespace ovra {

namespace {

void writeHeader(Json::Value& root, const Ovra2Msg& msg) {
  root["msg"] = msg.type;
  root["seq"] = msg.seq;
}

}  // namespace

void Ovra2Hangup::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
}

void Ovra2Hangup::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2Hangup decode  failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Hangup decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2Hangup decode  failed,no session para");
}

void Ovra2HangupRsp::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
  root["error"] = error;
}

void Ovra2HangupRsp::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2HangupRsp decode  failed,no session para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2HangupRsp decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2HangupRsp decode  failed,no session para");
  OVRA2_REQUIRE_INT("error", error, "Ovra2HangupRsp decode  failed,no error para");
}

void Ovra2Heartbeat::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
}

void Ovra2Heartbeat::decode(const Json::Value& root) {
  jsonReadInt(root, "error", error);
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2Heartbeat decode  failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Heartbeat decode failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2Heartbeat decode  failed,no session para");
}

void Ovra2Update::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
  root["ctrl"] = ctrl;
  root["value"] = value;
}

void Ovra2Update::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2Update decode  failed,no session para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Update decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2Update decode  failed,no session para");
  OVRA2_REQUIRE_INT("ctrl", ctrl, "Ovra2Update decode  failed,no ctrl para");
  OVRA2_REQUIRE_INT("value", value, "Ovra2Update decode  failed,no value para");
}

void Ovra2Notify::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
  root["status"] = status;
}

void Ovra2Notify::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2Notify decode  failed,no session para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Notify decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2Notify decode  failed,no session para");
  OVRA2_REQUIRE_INT("status", status, "Ovra2Notify decode  failed,no status para");
}

Ovra2UpdateMedia::Ovra2UpdateMedia(const std::string& tokon, int session, int seq,
                                   const std::shared_ptr<VideoMediaInfo>& media)
    : Ovra2Msg("update_media", OVRA2_MSG_REQUEST, seq),
      tokon(tokon),
      session(session),
      v_media(ovra2CopyMedia(media)) {}

void Ovra2UpdateMedia::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
  if (v_media) {
    ovra2WriteMedia(root, *v_media);
  } else {
    OV_LOG(OV_LOG_WARN, "Ovra2UpdateMedia encode with invalid videoMediaInfo");
  }
}

void Ovra2UpdateMedia::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2UpdateMedia decode failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2UpdateMedia decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2UpdateMedia decode failed,no session para");
  v_media = ovra2ReadMedia(root, "v_media");
  if (!v_media) OV_LOG(OV_LOG_ERROR, "Ovra2UpdateMedia decode  failed,no _videoMediaInfo para");
}

Ovra2UpdateMediaRsp::Ovra2UpdateMediaRsp(const std::string& tokon, int seq, int session, int error_code,
                                         const std::shared_ptr<VideoMediaInfo>& media)
    : Ovra2Msg("update_media_rsp", OVRA2_MSG_RESPONSE, seq),
      tokon(tokon),
      session(session),
      error_code(error_code),
      v_media(ovra2CopyMedia(media)) {}

void Ovra2UpdateMediaRsp::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["session"] = session;
  root["error_code"] = error_code;
  if (v_media) {
    ovra2WriteMedia(root, *v_media);
  } else {
    OV_LOG(OV_LOG_WARN, "Ovra2UpdateMediaRsp encode with invalid videoMediaInfo");
  }
}

void Ovra2UpdateMediaRsp::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2UpdateMedia decode failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2UpdateMedia decode  failed,no seq para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2UpdateMedia decode failed,no session para");
  OVRA2_REQUIRE_INT("error_code", error_code, "Ovra2UpdateMedia decode failed,no error_code para");
  v_media = ovra2ReadMedia(root, "v_media");
}

void Ovra2MediaStatus::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["audio_loserate"] = audio_loserate;
  root["video_loserate"] = video_loserate;
}

void Ovra2MediaStatus::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2MediaStatus decode failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2MediaStatus decode  failed,no seq para");
  jsonReadInt(root, "session", session);
  jsonReadInt(root, "audio_loserate", audio_loserate);
  jsonReadInt(root, "video_loserate", video_loserate);
}

void Ovra2CommonRsp::encodeFields(Json::Value& root) const {
  writeHeader(root, *this);
  root["tokon"] = tokon;
  root["error"] = error;
}

void Ovra2CommonRsp::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2CommonRsp decode failed,no tokon para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2CommonRsp decode  failed,no seq para");
  OVRA2_REQUIRE_INT("error", error, "Ovra2CommonRsp decode  failed,no error para");
}

}  // namespace ovra

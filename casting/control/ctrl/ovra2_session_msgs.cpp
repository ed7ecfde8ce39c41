#include "casting/control/ctrl/ovra2_session_msgs.h"

#include "casting/control/ctrl/msg_fields.h"

namespace ovra {

void Ovra2Login::encodeFields(Json::Value& root) const {
  root["msg"] = type;
  root["seq"] = seq;
  root["user"] = user;
  root["pass"] = pass;
  root["ft"] = ft;
  root["sender_id"] = sender_id;
}

void Ovra2Login::decode(const Json::Value& root) {
  jsonReadInt(root, "ft", ft);
  jsonReadText(root, "sender_id", sender_id);
  OVRA2_REQUIRE_TEXT("user", user, "Ovra2Login decode  failed,no user para");
  OVRA2_REQUIRE_TEXT("pass", pass, "Ovra2Login decode  failed,no pass para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Login decode  failed,no seq para");
}

void Ovra2LoginRsp::encodeFields(Json::Value& root) const {
  root["msg"] = type;
  root["seq"] = seq;
  root["tokon"] = tokon;
  root["error"] = error;
  root["version"] = version;
  root["ft"] = ft;
}

void Ovra2LoginRsp::decode(const Json::Value& root) {
  jsonReadInt(root, "ft", ft);
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2LoginRsp decode  failed,no session para");
  OVRA2_REQUIRE_INT("error", error, "Ovra2LoginRsp decode  failed,no error para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2LoginRsp decode  failed,no seq para");
  jsonReadInt(root, "version", version);
  OV_LOG(OV_LOG_DETAIL, "Ovra2LoginRsp decode ok error:%d", error);
}

void Ovra2Setup::encodeFields(Json::Value& root) const {
  root["msg"] = type;
  root["seq"] = seq;
  root["tokon"] = tokon;
  root["name"] = name;
  root["pin"] = pin;
  root["vport"] = vport;
  root["aport"] = aport;
  if (mport > 0) root["mport"] = mport;
  root["device_type"] = device_type;
  root["vtran_type"] = vtran_type;
  root["atran_type"] = atran_type;
  root["player_mode"] = player_mode;
  root["hb_interval"] = hb_interval;
  root["hb_attemps"] = hb_attemps;
  root["mac"] = mac;
  root["extinfo"] = extinfo;
  root["v_tran_ft"] = v_tran_ft;
  root["a_tran_ft"] = a_tran_ft;
  root["cast_type"] = cast_type;
  if (v_media) ovra2WriteMedia(root, *v_media);
  Json::Value codecs(Json::arrayValue);
  for (const auto& codec : video_codecs) {
    Json::Value entry(Json::objectValue);
    codec->toJson(entry);
    codecs.append(entry);
  }
  root["video_codecs"] = codecs;
}

void Ovra2Setup::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2Setup decode  failed,no session para");
  OVRA2_REQUIRE_TEXT("name", name, "Ovra2Setup decode  failed,no name para");
  OVRA2_REQUIRE_TEXT("pin", pin, "Ovra2Setup decode  failed,no pin para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2Setup decode  failed,no seq para");
  OVRA2_REQUIRE_INT("vport", vport, "Ovra2Setup decode  failed,no vport para");
  OVRA2_REQUIRE_INT("aport", aport, "Ovra2Setup decode  failed,no aport para");
  OVRA2_REQUIRE_INT("device_type", device_type, "Ovra2Setup decode  failed,no device_type para");
  jsonReadInt(root, "mport", mport);
  jsonReadInt(root, "vtran_type", vtran_type);
  jsonReadInt(root, "atran_type", atran_type);
  jsonReadInt(root, "hb_interval", hb_interval);
  jsonReadInt(root, "hb_attemps", hb_attemps);
  jsonReadInt(root, "player_mode", player_mode);
  jsonReadText(root, "mac", mac);
  jsonReadText(root, "extinfo", extinfo);
  jsonReadInt(root, "v_tran_ft", v_tran_ft);
  jsonReadInt(root, "a_tran_ft", a_tran_ft);
  jsonReadInt(root, "cast_type", cast_type);
  v_media = ovra2ReadMedia(root, "v_media");
  const Json::Value* codecs = jsonMember(root, "video_codecs");
  if (codecs != nullptr && codecs->isArray()) {
    for (const auto& entry : *codecs) {
      if (!entry.isObject()) continue;
      auto codec = std::make_shared<VideoMediaInfo>();
      codec->fromJson(entry);
      video_codecs.push_back(codec);
    }
  }
}

void Ovra2SetupRsp::encodeFields(Json::Value& root) const {
  root["msg"] = type;
  root["seq"] = seq;
  root["ip"] = ip;
  root["tokon"] = tokon;
  root["error"] = error;
  root["vport"] = vport;
  root["aport"] = aport;
  root["mport"] = mport;
  root["session"] = session;
  root["v_tran_ft"] = v_tran_ft;
  root["a_tran_ft"] = a_tran_ft;
  if (v_media) ovra2WriteMedia(root, *v_media);
}

void Ovra2SetupRsp::decode(const Json::Value& root) {
  OVRA2_REQUIRE_TEXT("tokon", tokon, "Ovra2SetupRsp decode  failed,no session para");
  OVRA2_REQUIRE_INT("error", error, "Ovra2SetupRsp decode  failed,no error para");
  OVRA2_REQUIRE_TEXT("ip", ip, "Ovra2SetupRsp decode  failed,no ip para");
  OVRA2_REQUIRE_INT("seq", seq, "Ovra2SetupRsp decode  failed,no seq para");
  OVRA2_REQUIRE_INT("vport", vport, "Ovra2SetupRsp decode  failed,no vport para");
  OVRA2_REQUIRE_INT("aport", aport, "Ovra2SetupRsp decode  failed,no aport para");
  if (!jsonReadInt(root, "mport", mport)) OV_LOG(OV_LOG_WARN, "Ovra2SetupRsp message no mport para");
  OVRA2_REQUIRE_INT("session", session, "Ovra2SetupRsp decode  failed,no session para");
  jsonReadInt(root, "v_tran_ft", v_tran_ft);
  jsonReadInt(root, "a_tran_ft", a_tran_ft);
  v_media = ovra2ReadMedia(root, "v_media");
}

}  // namespace ovra

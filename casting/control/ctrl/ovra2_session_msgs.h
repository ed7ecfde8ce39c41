#pragma once
// Messages that open a session: login and setup with their answers.

#include <memory>
#include <string>
#include <vector>

#include "casting/control/ctrl/ovra2_msg.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

class Ovra2Login : public Ovra2Msg {
 public:
  Ovra2Login() : Ovra2Msg("login", OVRA2_MSG_REQUEST, 0) {}
  Ovra2Login(const std::string& user, const std::string& pass, int seq)
      : Ovra2Msg("login", OVRA2_MSG_REQUEST, seq), user(user), pass(pass) {}
  void decode(const Json::Value& root) override;

  std::string user;
  std::string pass;
  int ft = 0;
  std::string sender_id;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2LoginRsp : public Ovra2Msg {
 public:
  Ovra2LoginRsp() : Ovra2Msg("login_rsp", OVRA2_MSG_RESPONSE, 0) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  int error = 0;
  int version = 0;
  int ft = 0;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2Setup : public Ovra2Msg {
 public:
  Ovra2Setup() : Ovra2Msg("setup", OVRA2_MSG_REQUEST, 0) {}
  Ovra2Setup(const std::string& tokon, const std::string& name, const std::string& pin, int vport, int aport,
             int mport, int seq, int device_type, int vtran_type, int atran_type, int player_mode)
      : Ovra2Msg("setup", OVRA2_MSG_REQUEST, seq),
        tokon(tokon),
        name(name),
        pin(pin),
        vport(vport),
        aport(aport),
        mport(mport),
        device_type(device_type),
        vtran_type(vtran_type),
        atran_type(atran_type),
        player_mode(player_mode) {}
  void decode(const Json::Value& root) override;

  std::string tokon;
  std::string name;
  std::string pin;
  int vport = 0;
  int aport = 0;
  int mport = 0;  // written only when above 0
  int device_type = 0;
  int vtran_type = 0;
  int atran_type = 0;
  int player_mode = 0;
  int hb_interval = 0;
  int hb_attemps = 0;
  std::string mac;
  std::string extinfo;
  int v_tran_ft = 0;
  int a_tran_ft = 0;
  int cast_type = 0;
  std::shared_ptr<VideoMediaInfo> v_media;
  std::vector<std::shared_ptr<VideoMediaInfo>> video_codecs;

 protected:
  void encodeFields(Json::Value& root) const override;
};

class Ovra2SetupRsp : public Ovra2Msg {
 public:
  Ovra2SetupRsp() : Ovra2Msg("setup_rsp", OVRA2_MSG_RESPONSE, 0) {}
  void decode(const Json::Value& root) override;

  std::string ip;
  std::string tokon;
  int error = 0;
  int vport = 0;
  int aport = 0;
  int mport = 0;
  int session = 0;
  int v_tran_ft = 0;
  int a_tran_ft = 0;
  std::shared_ptr<VideoMediaInfo> v_media;

 protected:
  void encodeFields(Json::Value& root) const override;
};

}  // namespace ovra

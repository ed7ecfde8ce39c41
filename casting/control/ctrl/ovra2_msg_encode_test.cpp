#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "casting/control/ctrl/ovra2_call_msgs.h"
#include "casting/control/ctrl/ovra2_session_msgs.h"

namespace ovra {

namespace {

const std::string kMedia =
    R"({"bitrate":1500,"codec":1,"framerate":15,"max_framerate":15,"resolution":{"height":720,"width":1280}})";

std::shared_ptr<VideoMediaInfo> media(int codec = 1) {
  auto info = std::make_shared<VideoMediaInfo>();
  info->codec = codec;
  return info;
}

Ovra2Setup setup(int mport) {
  Ovra2Setup msg("T", "PC", "1234", 30002, 30000, mport, 1, 3, 1, 0, 0);
  msg.hb_interval = 2;
  msg.hb_attemps = 15;
  msg.mac = "aa:bb";
  msg.cast_type = 1;
  return msg;
}

struct EncodeCase {
  const char* name;
  std::function<std::unique_ptr<Ovra2Msg>()> make;
  std::string expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesExactFastWriterText) {
  std::string text = "stale content";
  GetParam().make()->encode(text);
  EXPECT_EQ(GetParam().expected, text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMessage, EncodeTest,
    ::testing::Values(
        EncodeCase{"login",
                   [] {
                     auto msg = std::make_unique<Ovra2Login>("marlo", "1234", 0);
                     msg->ft = 1;
                     msg->sender_id = "pc-1";
                     return msg;
                   },
                   R"({"ft":1,"msg":"login","pass":"1234","sender_id":"pc-1","seq":0,"user":"marlo"})"
                   "\n"},
        EncodeCase{"login_rsp",
                   [] {
                     auto msg = std::make_unique<Ovra2LoginRsp>();
                     msg->tokon = "abc";
                     msg->version = 2;
                     msg->ft = 1;
                     return msg;
                   },
                   R"({"error":0,"ft":1,"msg":"login_rsp","seq":0,"tokon":"abc","version":2})"
                   "\n"},
        EncodeCase{"setup_without_mport_media_or_codecs",
                   [] { return std::make_unique<Ovra2Setup>(setup(0)); },
                   R"({"a_tran_ft":0,"aport":30000,"atran_type":0,"cast_type":1,"device_type":3,"extinfo":"",)"
                   R"("hb_attemps":15,"hb_interval":2,"mac":"aa:bb","msg":"setup","name":"PC","pin":"1234",)"
                   R"("player_mode":0,"seq":1,"tokon":"T","v_tran_ft":0,"video_codecs":[],"vport":30002,)"
                   R"("vtran_type":1})"
                   "\n"},
        EncodeCase{"setup_with_mport_media_and_codecs",
                   [] {
                     auto msg = std::make_unique<Ovra2Setup>(setup(5));
                     msg->v_media = media();
                     msg->video_codecs = {media(1), media(2)};
                     return msg;
                   },
                   R"({"a_tran_ft":0,"aport":30000,"atran_type":0,"cast_type":1,"device_type":3,"extinfo":"",)"
                   R"("hb_attemps":15,"hb_interval":2,"mac":"aa:bb","mport":5,"msg":"setup","name":"PC",)"
                   R"("pin":"1234","player_mode":0,"seq":1,"tokon":"T","v_media":)" +
                       kMedia + R"(,"v_tran_ft":0,"video_codecs":[)" + kMedia + "," +
                       R"({"bitrate":1500,"codec":2,"framerate":15,"max_framerate":15,)"
                       R"("resolution":{"height":720,"width":1280}}],"vport":30002,"vtran_type":1})"
                       "\n"},
        EncodeCase{"setup_rsp",
                   [] {
                     auto msg = std::make_unique<Ovra2SetupRsp>();
                     msg->seq = 1;
                     msg->ip = "10.0.0.2";
                     msg->tokon = "T";
                     msg->vport = 7;
                     msg->aport = 8;
                     msg->mport = 9;
                     msg->session = 44;
                     msg->v_tran_ft = 1;
                     msg->v_media = media();
                     return msg;
                   },
                   R"({"a_tran_ft":0,"aport":8,"error":0,"ip":"10.0.0.2","mport":9,"msg":"setup_rsp","seq":1,)"
                   R"("session":44,"tokon":"T","v_media":)" +
                       kMedia + R"(,"v_tran_ft":1,"vport":7})"
                                "\n"},
        EncodeCase{"hangup", [] { return std::make_unique<Ovra2Hangup>("T", 44, 3); },
                   R"({"msg":"hangup","seq":3,"session":44,"tokon":"T"})"
                   "\n"},
        EncodeCase{"hangup_rsp",
                   [] {
                     auto msg = std::make_unique<Ovra2HangupRsp>();
                     msg->seq = 5;
                     msg->tokon = "T";
                     msg->session = -1;
                     msg->error = -8;
                     return msg;
                   },
                   R"({"error":-8,"msg":"hangup_rsp","seq":5,"session":-1,"tokon":"T"})"
                   "\n"},
        EncodeCase{"heart_beat", [] { return std::make_unique<Ovra2Heartbeat>("T", 44, 6); },
                   R"({"msg":"heart_beat","seq":6,"session":44,"tokon":"T"})"
                   "\n"},
        EncodeCase{"update", [] { return std::make_unique<Ovra2Update>("T", 44, 7, 3, 1); },
                   R"({"ctrl":3,"msg":"update","seq":7,"session":44,"tokon":"T","value":1})"
                   "\n"},
        EncodeCase{"notify",
                   [] {
                     auto msg = std::make_unique<Ovra2Notify>();
                     msg->seq = 8;
                     msg->tokon = "T";
                     msg->session = 44;
                     msg->status = 2;
                     return msg;
                   },
                   R"({"msg":"notify","seq":8,"session":44,"status":2,"tokon":"T"})"
                   "\n"},
        EncodeCase{"update_media", [] { return std::make_unique<Ovra2UpdateMedia>("T", 44, 9, media()); },
                   R"({"msg":"update_media","seq":9,"session":44,"tokon":"T","v_media":)" + kMedia + "}\n"},
        EncodeCase{"update_media_without_media",
                   [] { return std::make_unique<Ovra2UpdateMedia>("T", 44, 9, nullptr); },
                   R"({"msg":"update_media","seq":9,"session":44,"tokon":"T"})"
                   "\n"},
        EncodeCase{"update_media_rsp",
                   [] { return std::make_unique<Ovra2UpdateMediaRsp>("T", 10, 44, 0, media(2)); },
                   R"({"error_code":0,"msg":"update_media_rsp","seq":10,"session":44,"tokon":"T","v_media":)"
                   R"({"bitrate":1500,"codec":2,"framerate":15,"max_framerate":15,)"
                   R"("resolution":{"height":720,"width":1280}}})"
                   "\n"},
        EncodeCase{"media_status",
                   [] {
                     auto msg = std::make_unique<Ovra2MediaStatus>();
                     msg->seq = 11;
                     msg->tokon = "T";
                     msg->session = 44;  // kept, never written
                     msg->audio_loserate = 3;
                     msg->video_loserate = 4;
                     return msg;
                   },
                   R"({"audio_loserate":3,"msg":"media_status","seq":11,"tokon":"T","video_loserate":4})"
                   "\n"},
        EncodeCase{"common_rsp", [] { return std::make_unique<Ovra2CommonRsp>("T", 12, -8); },
                   R"({"error":-8,"msg":"common_rsp","seq":12,"tokon":"T"})"
                   "\n"}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(Ovra2Msg, DefaultsAndKinds) {
  EXPECT_EQ(-1, Ovra2UpdateMedia().session);
  EXPECT_EQ(0, Ovra2Hangup().session);
  EXPECT_EQ(OVRA2_MSG_REQUEST, Ovra2Heartbeat().kind);
  EXPECT_EQ(OVRA2_MSG_RESPONSE, Ovra2UpdateMediaRsp().kind);
  EXPECT_EQ(OVRA2_MSG_RESPONSE, Ovra2CommonRsp().kind);
  VideoMediaInfo info;
  EXPECT_EQ((VideoMediaInfo{15, 15, 1280, 720, 1, 1500}), info);
}

TEST(Ovra2Msg, ConstructorsCopyTheMediaRecord) {
  auto info = media();
  Ovra2UpdateMedia msg("T", 1, 1, info);
  info->codec = 99;
  ASSERT_TRUE(msg.v_media);
  EXPECT_EQ(1, msg.v_media->codec);
}

TEST(Ovra2Msg, FrameIsTextAndOneNul) {
  std::string text;
  Ovra2Hangup("T", 1, 2).encode(text);
  std::string frame = ovra2Frame(text);
  ASSERT_EQ(text.size() + 1, frame.size());
  EXPECT_EQ('\n', frame[frame.size() - 2]);
  EXPECT_EQ('\0', frame.back());
}

TEST(Ovra2Msg, Classification) {
  for (auto type : kOvra2ResponseTypes) EXPECT_TRUE(ovra2IsResponse(type, false)) << type;
  for (auto type : kOvra2RequestTypes) EXPECT_FALSE(ovra2IsResponse(type, true)) << type;
  EXPECT_TRUE(ovra2IsResponse("heart_beat", true));
  EXPECT_FALSE(ovra2IsResponse("heart_beat", false));
  EXPECT_TRUE(ovra2IsResponse("x_rsp_y", false));
  EXPECT_FALSE(ovra2IsResponse("foo", true));
}

}  // namespace

}  // namespace ovra

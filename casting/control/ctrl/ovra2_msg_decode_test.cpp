/*
 * Checks how the control messages decode from JSON: which keys are required, in which order they
 * are read, what is logged and what stays at its default. A parameterized suite removes one
 * required key at a time from a complete message, and separate tests cover optional keys, media
 * records and malformed documents. A second parameterized suite pins down the conversions of
 * jsonReadInt and jsonReadText. The decoding tests share one log capture, which the fixture clears
 * before each test so that the exact counts hold.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "casting/base/json_text.h"
#include "casting/base/ov_log.h"
#include "casting/base/safe_json_parse.h"
#include "casting/base/testing/log_capture.h"
#include "casting/control/ctrl/ovra2_call_msgs.h"
#include "casting/control/ctrl/ovra2_session_msgs.h"

namespace ovra {

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. After a parse
// failure the test is marked failed but goes on with whatever root holds.
Json::Value parse(const std::string& text) {
  Json::Value root;
  std::string error;
  EXPECT_TRUE(safeJsonParse(text, root, error)) << error;
  return root;
}

class DecodeTest : public ::testing::Test {
 protected:
  // The capture is reached through instance() and outlives a single test, so lines left by an
  // earlier test would spoil counts such as 1u or 0u.
  void SetUp() override { log().clear(); }
  LogCapture& log() { return LogCapture::instance(); }
};

// One row of the missing key table. The message comes from a factory because Ovra2Msg is abstract
// and each run needs a fresh object of the right class.
struct MissingKeyCase {
  std::function<std::unique_ptr<Ovra2Msg>()> make;
  const char* full;  // a complete message of the class
  const char* key;   // removed before decoding
  const char* error; // logged at ERROR
};

// GoogleTest finds this overload by argument lookup and prints the expected error as the
// parameter's value, instead of a dump of the struct's bytes.
void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << c.error; }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class MissingKeyTest : public DecodeTest, public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(MissingKeyTest, LogsTheClassAndKey) {
  Json::Value root = parse(GetParam().full);
  root.removeMember(GetParam().key);
  GetParam().make()->decode(root);
  // Exactly one match is wanted, so a decoder that reported the same key twice would fail as well.
  // Lines with other texts are not counted here.
  EXPECT_EQ(1u, log().count(OV_LOG_ERROR, GetParam().error)) << log().dump();
}

template <class T>
std::function<std::unique_ptr<Ovra2Msg>()> make() {
  // The lambda runs once per test, not when the table is built. The unique_ptr<T> it returns
  // converts to the base pointer, and the virtual destructor of Ovra2Msg makes deletion through it
  // correct.
  return [] { return std::make_unique<T>(); };
}

// Each text below must hold every key its class requires. If another one were absent too, decoding
// could stop there first and the row would not see its own error. Key spellings such as "tokon"
// are part of the format under test.
const char* const kLogin = R"({"msg":"login","seq":0,"user":"marlo","pass":"1","ft":1,"sender_id":"s"})";
const char* const kLoginRsp = R"({"msg":"login_rsp","seq":0,"tokon":"t","error":0,"version":1,"ft":1})";
const char* const kSetup =
    R"({"msg":"setup","seq":1,"tokon":"t","name":"n","pin":"1","vport":1,"aport":2,"device_type":3})";
const char* const kSetupRsp =
    R"({"msg":"setup_rsp","seq":1,"tokon":"t","error":0,"ip":"i","vport":1,"aport":2,"mport":3,"session":4})";
const char* const kHangup = R"({"msg":"hangup","seq":1,"tokon":"t","session":4})";
const char* const kHangupRsp = R"({"msg":"hangup_rsp","seq":1,"tokon":"t","session":4,"error":0})";
const char* const kHeartbeat = R"({"msg":"heart_beat","seq":1,"tokon":"t","session":4})";
const char* const kUpdate = R"({"msg":"update","seq":1,"tokon":"t","session":4,"ctrl":1,"value":2})";
const char* const kNotify = R"({"msg":"notify","seq":1,"tokon":"t","session":4,"status":1})";
// An empty object is enough for v_media here, because the row that uses it tests only the absence
// of the key.
const char* const kUpdateMedia = R"({"msg":"update_media","seq":1,"tokon":"t","session":4,"v_media":{}})";
const char* const kUpdateMediaRsp = R"({"msg":"update_media_rsp","seq":1,"tokon":"t","session":4,"error_code":0})";
const char* const kMediaStatus = R"({"msg":"media_status","seq":1,"tokon":"t"})";
const char* const kCommonRsp = R"({"msg":"common_rsp","seq":1,"tokon":"t","error":0})";

// Each row names the class, its complete text, the key to remove and the log text expected. The
// texts are matched as written, including one or two spaces before "failed", so a changed message
// in a decoder needs the same change here. Optional keys have no row: mport of Ovra2SetupRsp, for
// example, leads to a warning, which has its own test below.
INSTANTIATE_TEST_SUITE_P(
    EveryRequiredKey, MissingKeyTest,
    ::testing::Values(
        MissingKeyCase{make<Ovra2Login>(), kLogin, "user", "Ovra2Login decode  failed,no user para"},
        MissingKeyCase{make<Ovra2Login>(), kLogin, "pass", "Ovra2Login decode  failed,no pass para"},
        MissingKeyCase{make<Ovra2Login>(), kLogin, "seq", "Ovra2Login decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2LoginRsp>(), kLoginRsp, "tokon", "Ovra2LoginRsp decode  failed,no session para"},
        MissingKeyCase{make<Ovra2LoginRsp>(), kLoginRsp, "error", "Ovra2LoginRsp decode  failed,no error para"},
        MissingKeyCase{make<Ovra2LoginRsp>(), kLoginRsp, "seq", "Ovra2LoginRsp decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "tokon", "Ovra2Setup decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "name", "Ovra2Setup decode  failed,no name para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "pin", "Ovra2Setup decode  failed,no pin para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "seq", "Ovra2Setup decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "vport", "Ovra2Setup decode  failed,no vport para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "aport", "Ovra2Setup decode  failed,no aport para"},
        MissingKeyCase{make<Ovra2Setup>(), kSetup, "device_type", "Ovra2Setup decode  failed,no device_type para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "tokon", "Ovra2SetupRsp decode  failed,no session para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "error", "Ovra2SetupRsp decode  failed,no error para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "ip", "Ovra2SetupRsp decode  failed,no ip para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "seq", "Ovra2SetupRsp decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "vport", "Ovra2SetupRsp decode  failed,no vport para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "aport", "Ovra2SetupRsp decode  failed,no aport para"},
        MissingKeyCase{make<Ovra2SetupRsp>(), kSetupRsp, "session", "Ovra2SetupRsp decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Hangup>(), kHangup, "tokon", "Ovra2Hangup decode  failed,no tokon para"},
        MissingKeyCase{make<Ovra2Hangup>(), kHangup, "seq", "Ovra2Hangup decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2Hangup>(), kHangup, "session", "Ovra2Hangup decode  failed,no session para"},
        MissingKeyCase{make<Ovra2HangupRsp>(), kHangupRsp, "tokon", "Ovra2HangupRsp decode  failed,no session para"},
        MissingKeyCase{make<Ovra2HangupRsp>(), kHangupRsp, "seq", "Ovra2HangupRsp decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2HangupRsp>(), kHangupRsp, "session",
                       "Ovra2HangupRsp decode  failed,no session para"},
        MissingKeyCase{make<Ovra2HangupRsp>(), kHangupRsp, "error", "Ovra2HangupRsp decode  failed,no error para"},
        MissingKeyCase{make<Ovra2Heartbeat>(), kHeartbeat, "tokon", "Ovra2Heartbeat decode  failed,no tokon para"},
        MissingKeyCase{make<Ovra2Heartbeat>(), kHeartbeat, "seq", "Ovra2Heartbeat decode failed,no seq para"},
        MissingKeyCase{make<Ovra2Heartbeat>(), kHeartbeat, "session",
                       "Ovra2Heartbeat decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Update>(), kUpdate, "tokon", "Ovra2Update decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Update>(), kUpdate, "seq", "Ovra2Update decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2Update>(), kUpdate, "session", "Ovra2Update decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Update>(), kUpdate, "ctrl", "Ovra2Update decode  failed,no ctrl para"},
        MissingKeyCase{make<Ovra2Update>(), kUpdate, "value", "Ovra2Update decode  failed,no value para"},
        MissingKeyCase{make<Ovra2Notify>(), kNotify, "tokon", "Ovra2Notify decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Notify>(), kNotify, "seq", "Ovra2Notify decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2Notify>(), kNotify, "session", "Ovra2Notify decode  failed,no session para"},
        MissingKeyCase{make<Ovra2Notify>(), kNotify, "status", "Ovra2Notify decode  failed,no status para"},
        MissingKeyCase{make<Ovra2UpdateMedia>(), kUpdateMedia, "tokon",
                       "Ovra2UpdateMedia decode failed,no tokon para"},
        MissingKeyCase{make<Ovra2UpdateMedia>(), kUpdateMedia, "seq", "Ovra2UpdateMedia decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2UpdateMedia>(), kUpdateMedia, "session",
                       "Ovra2UpdateMedia decode failed,no session para"},
        MissingKeyCase{make<Ovra2UpdateMedia>(), kUpdateMedia, "v_media",
                       "Ovra2UpdateMedia decode  failed,no _videoMediaInfo para"},
        MissingKeyCase{make<Ovra2UpdateMediaRsp>(), kUpdateMediaRsp, "tokon",
                       "Ovra2UpdateMedia decode failed,no tokon para"},
        MissingKeyCase{make<Ovra2UpdateMediaRsp>(), kUpdateMediaRsp, "seq",
                       "Ovra2UpdateMedia decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2UpdateMediaRsp>(), kUpdateMediaRsp, "session",
                       "Ovra2UpdateMedia decode failed,no session para"},
        MissingKeyCase{make<Ovra2UpdateMediaRsp>(), kUpdateMediaRsp, "error_code",
                       "Ovra2UpdateMedia decode failed,no error_code para"},
        MissingKeyCase{make<Ovra2MediaStatus>(), kMediaStatus, "tokon",
                       "Ovra2MediaStatus decode failed,no tokon para"},
        MissingKeyCase{make<Ovra2MediaStatus>(), kMediaStatus, "seq", "Ovra2MediaStatus decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2CommonRsp>(), kCommonRsp, "tokon", "Ovra2CommonRsp decode failed,no tokon para"},
        MissingKeyCase{make<Ovra2CommonRsp>(), kCommonRsp, "seq", "Ovra2CommonRsp decode  failed,no seq para"},
        MissingKeyCase{make<Ovra2CommonRsp>(), kCommonRsp, "error", "Ovra2CommonRsp decode  failed,no error para"}));

TEST_F(DecodeTest, MissingKeyStopsDecodingAndKeepsWhatWasRead) {
  Ovra2Login login;
  // Only "pass" is left out. The user, ft and sender_id values arrive, while seq stays 0 although
  // the text says 9, which shows that reading ends at the first missing required key.
  login.decode(parse(R"({"msg":"login","seq":9,"user":"marlo","ft":1,"sender_id":"s"})"));
  EXPECT_EQ("marlo", login.user);
  EXPECT_EQ(1, login.ft);         // optional keys come first
  EXPECT_EQ("s", login.sender_id);
  EXPECT_EQ(0, login.seq);        // behind the missing "pass": never read

  // The same rule with the gap further on: "seq" is absent, so tokon and error are already read
  // when decoding stops, and version stays 0 although the text says 2.
  Ovra2LoginRsp rsp;
  rsp.decode(parse(R"({"msg":"login_rsp","tokon":"t","error":3,"version":2})"));
  EXPECT_EQ("t", rsp.tokon);
  EXPECT_EQ(3, rsp.error);
  EXPECT_EQ(0, rsp.version);      // read after "seq"
}

// Both keys are optional: leaving them out gives 0 and logs no failure.
TEST_F(DecodeTest, LoginRspWithoutVersionOrFtMeansPlainTokensAndNoTransactions) {
  Ovra2LoginRsp rsp;
  rsp.decode(parse(R"({"msg":"login_rsp","seq":0,"tokon":"t","error":0})"));
  EXPECT_EQ(0, rsp.version);
  EXPECT_EQ(0, rsp.ft);
  EXPECT_EQ(0u, log().countContaining("failed"));
  // Looks for the token together with its closing quote, as a logged copy of the JSON would show
  // it; a bare t would match ordinary words.
  EXPECT_EQ(0u, log().countContaining("t\"")) << "the token never reaches the log";
}

// A missing mport is only a warning. That session and v_tran_ft are still filled proves that
// decoding went on, and mport keeps its 0.
TEST_F(DecodeTest, SetupRspWithoutMportWarnsAndGoesOn) {
  Ovra2SetupRsp rsp;
  rsp.decode(parse(R"({"msg":"setup_rsp","seq":1,"tokon":"t","error":0,"ip":"i","vport":1,"aport":2,"session":4,)"
                   R"("v_tran_ft":1})"));
  EXPECT_EQ(1u, log().count(OV_LOG_WARN, "Ovra2SetupRsp message no mport para"));
  EXPECT_EQ(0, rsp.mport);
  EXPECT_EQ(4, rsp.session);
  EXPECT_EQ(1, rsp.v_tran_ft);
  EXPECT_FALSE(rsp.v_media);
}

// seq and session are read before v_media, so both are filled even though the absent record is an
// error in the table above. The pointer stays empty, so users of the message must test it.
TEST_F(DecodeTest, UpdateMediaWithoutMediaDecodesWithoutARecord) {
  Ovra2UpdateMedia msg;
  msg.decode(parse(R"({"msg":"update_media","seq":3,"tokon":"t","session":4})"));
  EXPECT_EQ(3, msg.seq);
  EXPECT_EQ(4, msg.session);
  EXPECT_FALSE(msg.v_media);
}

TEST_F(DecodeTest, MediaWithOnlyACodecZeroesEveryOtherField) {
  Ovra2UpdateMediaRsp msg;
  msg.decode(parse(R"({"msg":"update_media_rsp","seq":1,"tokon":"t","session":4,"error_code":0,)"
                   R"("v_media":{"codec":2}})"));
  // ASSERT stops the test here if there is no record, since the next line dereferences the
  // pointer.
  ASSERT_TRUE(msg.v_media);
  // The members run framerate, max_framerate, width, height, codec, bitrate, so the 2 in fifth
  // place is the codec.
  EXPECT_EQ((VideoMediaInfo{0, 0, 0, 0, 2, 0}), *msg.v_media);
  for (const char* text : {"no frame rate param", "no max_frame_rate param", "no bitrate param"}) {
    EXPECT_EQ(1u, log().count(OV_LOG_INFO, text)) << text;
  }
  EXPECT_EQ(1u, log().count(OV_LOG_INFO, "get codec 2,"));
  // A record without a "resolution" object logs nothing about it, unlike one whose object lacks a
  // side.
  EXPECT_EQ(0u, log().countContaining("resolution"));
}

// The resolution object is deliberately partial: width 1920 is read, while the absent height
// becomes 0 and gets its own info line. Neither gap nor default affects the other fields.
TEST_F(DecodeTest, FullMediaRecordIsReadAndLogged) {
  Ovra2SetupRsp rsp;
  rsp.decode(parse(R"({"msg":"setup_rsp","seq":1,"tokon":"t","error":0,"ip":"i","vport":1,"aport":2,"mport":3,)"
                   R"("session":4,"v_media":{"framerate":30,"max_framerate":60,"codec":3,"bitrate":4000,)"
                   R"("resolution":{"width":1920}}})"));
  ASSERT_TRUE(rsp.v_media);
  EXPECT_EQ((VideoMediaInfo{30, 60, 1920, 0, 3, 4000}), *rsp.v_media);
  EXPECT_EQ(1u, log().count(OV_LOG_INFO, "get resolution_width 1920,"));
  EXPECT_EQ(1u, log().count(OV_LOG_INFO, "no resolution_height param"));
}

TEST_F(DecodeTest, SetupReadsItsCodecListAndOptionalKeys) {
  Ovra2Setup setup;
  setup.decode(parse(R"({"msg":"setup","seq":1,"tokon":"t","name":"n","pin":"1","vport":1,"aport":2,)"
                     R"("device_type":3,"mport":5,"hb_attemps":15,"cast_type":2,)"
                     R"("video_codecs":[{"codec":1},{"codec":2}]})"));
  EXPECT_EQ(5, setup.mport);
  EXPECT_EQ(15, setup.hb_attemps);
  EXPECT_EQ(2, setup.cast_type);
  // The codec list and the single media record are separate: a filled list leaves v_media empty.
  EXPECT_FALSE(setup.v_media);
  // The size must be certain before element 1 is used. Its codec 2 shows that the list keeps the
  // order of the JSON array.
  ASSERT_EQ(2u, setup.video_codecs.size());
  EXPECT_EQ(2, setup.video_codecs[1]->codec);
}

TEST_F(DecodeTest, HeartbeatReadsItsErrorFirst) {
  Ovra2Heartbeat heartbeat;
  // The text lacks tokon, so decoding fails there, yet -3 has already been stored. A heartbeat can
  // therefore deliver its error even when its required keys are missing.
  heartbeat.decode(parse(R"({"msg":"heart_beat","error":-3})"));
  EXPECT_EQ(-3, heartbeat.error);
  EXPECT_EQ(1u, log().count(OV_LOG_ERROR, "Ovra2Heartbeat decode  failed,no tokon para"));
}

// Expected results of reading one JSON value both as an int and as text. intValue and textValue
// count only when the flag before them is true; otherwise they are fillers.
struct ConversionCase {
  const char* value;  // JSON text of the member
  bool asInt;
  int intValue;
  bool asText;
  const char* textValue;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.value; }

// Derives from TestWithParam directly, without the log fixture, because these checks look only at
// results and outputs.
class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, FollowsTheTypeRules) {
  Json::Value root = parse(std::string(R"({"k":)") + GetParam().value + "}");
  // The starting values differ from every expected result, so a reader that returns false but
  // still writes its output is caught: number must remain -77 and text must remain "untouched".
  int number = -77;
  std::string text = "untouched";
  EXPECT_EQ(GetParam().asInt, jsonReadInt(root, "k", number));
  EXPECT_EQ(GetParam().asInt ? GetParam().intValue : -77, number);
  EXPECT_EQ(GetParam().asText, jsonReadText(root, "k", text));
  EXPECT_EQ(GetParam().asText ? GetParam().textValue : "untouched", text);
}

// Numbers and booleans convert both ways: 5.9 is cut to 5 as an int, and its text shows 17
// significant digits. The string "5" is text only, with no parsing into a number. 3000000000 lies
// above the int maximum of 2147483647, so the int read fails while the text read works. Null,
// arrays and objects fail both.
INSTANTIATE_TEST_SUITE_P(JsonValues, ConversionTest,
                         ::testing::Values(ConversionCase{"5", true, 5, true, "5"},
                                           ConversionCase{"-8", true, -8, true, "-8"},
                                           ConversionCase{"5.9", true, 5, true, "5.9000000000000004"},
                                           ConversionCase{"true", true, 1, true, "true"},
                                           ConversionCase{R"("5")", false, 0, true, "5"},
                                           ConversionCase{"null", false, 0, false, ""},
                                           ConversionCase{"[1]", false, 0, false, ""},
                                           ConversionCase{R"({"a":1})", false, 0, false, ""},
                                           ConversionCase{"3000000000", false, 0, true, "3000000000"}));

// Here seq is the string "4", which does not convert to an int. The log text is that of a missing
// key, and ctrl, which comes after seq, stays 0 although the text says 1.
TEST_F(DecodeTest, WrongTypeOfARequiredKeyFailsLikeAbsence) {
  Ovra2Update update;
  update.decode(parse(R"({"msg":"update","seq":"4","tokon":"t","session":4,"ctrl":1,"value":2})"));
  EXPECT_EQ(1u, log().count(OV_LOG_ERROR, "Ovra2Update decode  failed,no seq para"));
  EXPECT_EQ(0, update.ctrl);
}

TEST_F(DecodeTest, NonObjectDocumentDecodesNothingAndDoesNotThrow) {
  Ovra2CommonRsp rsp;
  // The array parses but has no members, so decode reports the first required key. The following
  // text does not parse at all, so decode is not reached and the count below stays at 1.
  rsp.decode(parse("[1,2]"));
  rsp.decodeText("not json");
  EXPECT_EQ(1u, log().count(OV_LOG_ERROR, "Ovra2CommonRsp decode failed,no tokon para"));
  // The parser accepts a comment after the document, and the same object can be decoded again
  // after the two failed attempts.
  rsp.decodeText(R"({"msg":"common_rsp","seq":3,"tokon":"t","error":-8} // trailing comment)");
  EXPECT_EQ(3, rsp.seq);
  EXPECT_EQ(-8, rsp.error);
}

}  // namespace

}  // namespace ovra

/*
 * Pins the exact bytes of the encoded datagrams and the decoders' choice between accepting and
 * dropping a message. The decode tests parse JSON text, run the decoder and, for a dropped
 * message, look in the shared log capture for the line naming the member at fault. The log texts
 * are compared as they stand, so changing a message or the order of the checks in a decoder means
 * changing the tables here.
 */
#include "casting/reverse/reverse_msgs.h"

#include <gtest/gtest.h>

#include "casting/base/safe_json_parse.h"
#include "casting/base/testing/log_capture.h"

namespace {

using namespace Control;
using namespace std::string_literals;

// EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
// returns a value; after a parse error the test goes on with whatever value holds.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(ovra::safeJsonParse(text, value, error)) << text << ": " << error;
  return value;
}

TEST(ReverseEncode, CompactSortedJsonWithLineFeedAndNul) {
  OvraReverseHeartBeat heartbeat{42, "pc-1"};
  // The s suffix makes a std::string that keeps the final \0 in its length. A plain literal would
  // be compared only up to that NUL, and the check on the datagram's last byte would be lost.
  EXPECT_EQ(EncodeHeartBeat(heartbeat), "{\"deviceid\":\"pc-1\",\"msg\":\"reverse_heartbeat\",\"seq\":42}\n\0"s);
  EXPECT_EQ(EncodeStartCastRsp(5, "pc-1"),
            "{\"code\":0,\"deviceid\":\"pc-1\",\"msg\":\"reverse_startcast_rsp\",\"seq\":5}\n\0"s);
  EXPECT_EQ(EncodeReverseReg("pc-1", "Büro \"A\""),
            "{\"deviceid\":\"pc-1\",\"devicename\":\"B\\u00fcro \\\"A\\\"\",\"msg\":\"reverse_reg\"}\n\0"s);
}

// Each case: a message and the one log line that drops it.
struct DropCase {
  const char* json;
  const char* log;
};

const char* const kReverseOk =
    R"({"msg":"reverse","type":0,"x":10.9,"y":-20.7,"seq":1,"dx":3.5,"dy":4,"view_width":1280,"view_height":720})";

TEST(ReverseDecode, MouseEventTakesNumbersWithoutFractions) {
  // Covers both number forms: 10.9, -20.7 and 3.5 lose their fractions towards zero, while dy is
  // already the integer 4.
  std::optional<ReverseEventMsg> event = DecodeReverseEvent(Parse(kReverseOk));
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->x, 10);
  EXPECT_EQ(event->y, -20);
  EXPECT_EQ(event->dx, 3);
  EXPECT_EQ(event->dy, 4);
  EXPECT_EQ(event->viewWidth, 1280);
  EXPECT_EQ(event->viewHeight, 720);
  // Without dx and dy the event still decodes and both stay 0. The "msg" member is missing too,
  // which the decoder does not look at.
  std::optional<ReverseEventMsg> noDelta =
      DecodeReverseEvent(Parse(R"({"type":2,"x":1,"y":2,"seq":1,"view_width":1,"view_height":1})"));
  ASSERT_TRUE(noDelta.has_value());
  EXPECT_EQ(noDelta->dx, 0);
  EXPECT_EQ(noDelta->dy, 0);
}

TEST(ReverseDecode, MouseEventDropsTheFirstMissingOrMistypedMember) {
  // Many of these messages lack later members as well; the expected line names the first failure
  // in the decoder's order. The values probe the two readers: type refuses 0.5, which x would
  // take, and x refuses a string, true, an array and 1e300, which is beyond int. The last case is
  // not an object at all and fails at the first member.
  const DropCase cases[] = {
      {R"({"x":1,"y":2,"seq":1,"view_width":1,"view_height":1})", "ReverseEventMsg decode  failed,no type para"},
      {R"({"type":null,"x":1,"y":2,"seq":1})", "ReverseEventMsg decode  failed,no type para"},
      {R"({"type":"0","x":1,"y":2,"seq":1})", "ReverseEventMsg decode  failed,no type para"},
      {R"({"type":0.5,"x":1,"y":2,"seq":1})", "ReverseEventMsg decode  failed,no type para"},
      {R"({"type":0,"y":2,"seq":1,"view_width":1,"view_height":1})", "ReverseEventMsg decode  failed,no x para"},
      {R"({"type":0,"x":"1","y":2})", "ReverseEventMsg decode  failed,no x para"},
      {R"({"type":0,"x":true,"y":2})", "ReverseEventMsg decode  failed,no x para"},
      {R"({"type":0,"x":1e300,"y":2})", "ReverseEventMsg decode  failed,no x para"},
      {R"({"type":0,"x":[1],"y":2})", "ReverseEventMsg decode  failed,no x para"},
      {R"({"type":0,"x":1,"seq":1})", "ReverseEventMsg decode  failed,no y para"},
      {R"({"type":0,"x":1,"y":2,"view_width":1,"view_height":1})", "ReverseEventMsg decode  failed,no seq para"},
      {R"({"type":0,"x":1,"y":2,"seq":1,"dx":"a","view_width":1,"view_height":1})",
       "ReverseEventMsg decode  failed,bad dx para"},
      {R"({"type":0,"x":1,"y":2,"seq":1,"dy":{},"view_width":1,"view_height":1})",
       "ReverseEventMsg decode  failed,bad dy para"},
      {R"({"type":0,"x":1,"y":2,"seq":1,"view_height":1})", "ReverseEventMsg decode  failed,no view_width para"},
      {R"({"type":0,"x":1,"y":2,"seq":1,"view_width":1})", "ReverseEventMsg decode  failed,no view_height para"},
      {R"([1,2,3])", "ReverseEventMsg decode  failed,no type para"},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.json);
    // The capture is shared by all cases, and several expect the same line: without clearing, the
    // second "no type para" case would count 2 instead of 1.
    ovra::LogCapture::instance().clear();
    EXPECT_FALSE(DecodeReverseEvent(Parse(c.json)).has_value());
    EXPECT_EQ(ovra::LogCapture::instance().count(2, c.log), 1u) << ovra::LogCapture::instance().dump();
  }
}

TEST(ReverseDecode, HeartBeatNeedsSeqAndDeviceId) {
  std::optional<OvraReverseHeartBeat> heartbeat = DecodeHeartBeat(Parse(R"({"seq":9,"deviceid":"pc-1"})"));
  ASSERT_TRUE(heartbeat.has_value());
  EXPECT_EQ(heartbeat->seq, 9);
  EXPECT_EQ(heartbeat->deviceId, "pc-1");
  // Each member is once missing and once of the wrong type; all four cases end in the same log
  // line.
  for (const char* json : {R"({"deviceid":"pc-1"})", R"({"seq":9})", R"({"seq":"9","deviceid":"pc-1"})",
                           R"({"seq":9,"deviceid":7})"}) {
    SCOPED_TRACE(json);
    ovra::LogCapture::instance().clear();
    EXPECT_FALSE(DecodeHeartBeat(Parse(json)).has_value());
    EXPECT_EQ(ovra::LogCapture::instance().count(2, "OvraReverseHeartBeat decode  failed,no seq para"), 1u);
  }
}

TEST(ReverseDecode, StartCastDropsTheFirstMissingOrMistypedMember) {
  // receiver_ip2 is empty here on purpose: the member has to be present, but an empty text is
  // valid.
  const char* const full =
      R"({"seq":5,"receiver_ip":"10.0.0.9","receiver_ip2":"","receiver_name":"TV","receiver_port":8186,"receiver_pincode":"1234"})";
  std::optional<OvraReverseStartCast> request = DecodeStartCast(Parse(full));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->receiverIp, "10.0.0.9");
  EXPECT_EQ(request->receiverPort, 8186u);
  EXPECT_EQ(request->receiverPinCode, "1234");

  // The messages grow by one member at a time, so the failure moves down the decoder's chain. The
  // port -1 is present but fails as unsigned, and the last case has a pin code given as the number
  // 1234, which is refused because a string is required.
  const DropCase cases[] = {
      {R"({"receiver_ip":"a"})", "OvraReverseStartCast decode  failed,no seq para"},
      {R"({"seq":5,"receiver_ip2":""})", "OvraReverseStartCast decode  failed,no receiverIP para"},
      {R"({"seq":5,"receiver_ip":"a"})", "OvraReverseStartCast decode  failed,no receiverIP2 para"},
      {R"({"seq":5,"receiver_ip":"a","receiver_ip2":""})", "OvraReverseStartCast decode  failed,no receiverName para"},
      {R"({"seq":5,"receiver_ip":"a","receiver_ip2":"","receiver_name":"TV","receiver_port":-1})",
       "OvraReverseStartCast decode  failed,no receiverPort para"},
      {R"({"seq":5,"receiver_ip":"a","receiver_ip2":"","receiver_name":"TV","receiver_port":1})",
       "OvraReverseStartCast decode failed,no receiverPinCode para"},
      {R"({"seq":5,"receiver_ip":"a","receiver_ip2":"","receiver_name":"TV","receiver_port":1,"receiver_pincode":1234})",
       "OvraReverseStartCast decode failed,no receiverPinCode para"},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.json);
    ovra::LogCapture::instance().clear();
    EXPECT_FALSE(DecodeStartCast(Parse(c.json)).has_value());
    EXPECT_EQ(ovra::LogCapture::instance().count(2, c.log), 1u) << ovra::LogCapture::instance().dump();
  }
}

}  // namespace

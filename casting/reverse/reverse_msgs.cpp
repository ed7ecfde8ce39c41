/*
 * Translates between JSON values and the message structs. The decoders read member by member
 * through small typed readers that return false instead of converting a wrong type, so a bad
 * message ends as nullopt and one log line. The encoders build a JSON object and pass it through
 * ReverseDatagram(), which gives them a common ending. Nothing here keeps state between calls.
 */
#include "casting/reverse/reverse_msgs.h"

#include "casting/base/json_text.h"
#include "casting/reverse/reverse_trace.h"

namespace Control {

namespace {

// Strict reads: the member must have the protocol's JSON type, not merely convert to it.
bool ReadInteger(const Json::Value& msg, const char* key, int& out) {
  const Json::Value* member = ovra::jsonMember(msg, key);
  // isInt() also refuses fractions and values outside int, so 0.5 fails here although ReadNumber()
  // would take it as 0.
  if (member == nullptr || !member->isInt()) return false;
  out = member->asInt();
  return true;
}

// A number of either kind, fractions dropped; one out of the int range is refused.
bool ReadNumber(const Json::Value& msg, const char* key, int& out) {
  const Json::Value* member = ovra::jsonMember(msg, key);
  // isNumeric() comes first because jsoncpp also calls true and null convertible to int. The range
  // test keeps asInt() from failing on a value such as 1e300. What passes is cut towards zero:
  // 10.9 gives 10 and -20.7 gives -20.
  if (member == nullptr || !member->isNumeric() || !member->isConvertibleTo(Json::intValue)) return false;
  out = member->asInt();
  return true;
}

bool ReadText(const Json::Value& msg, const char* key, std::string& out) {
  const Json::Value* member = ovra::jsonMember(msg, key);
  if (member == nullptr || !member->isString()) return false;
  out = member->asString();
  return true;
}

bool ReadUnsigned(const Json::Value& msg, const char* key, unsigned& out) {
  const Json::Value* member = ovra::jsonMember(msg, key);
  // A negative number such as -1 is refused rather than wrapped to a large unsigned one.
  if (member == nullptr || !member->isUInt()) return false;
  out = member->asUInt();
  return true;
}

// An optional number: absent or null is fine, another type is not.
bool ReadOptionalNumber(const Json::Value& msg, const char* key, int& out) {
  // An absent member leaves out untouched, so the caller's initial value, 0 in ReverseEventMsg,
  // stands.
  return ovra::jsonMember(msg, key) == nullptr || ReadNumber(msg, key, out);
}

}  // namespace

// The chain stops at the first reader that fails, so its order decides which line is logged:
// {"type":0,"x":"1","y":2} lacks seq too but reports x. The partly filled event stays local and is
// not returned. Types and int range are checked here, not meaning: a view_width of 0 decodes.
std::optional<ReverseEventMsg> DecodeReverseEvent(const Json::Value& msg) {
  ReverseEventMsg event;
  if (!ReadInteger(msg, "type", event.type)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no type para");
  } else if (!ReadNumber(msg, "x", event.x)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no x para");
  } else if (!ReadNumber(msg, "y", event.y)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no y para");
  } else if (!ReadInteger(msg, "seq", event.seq)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no seq para");
  } else if (!ReadOptionalNumber(msg, "dx", event.dx)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,bad dx para");
  } else if (!ReadOptionalNumber(msg, "dy", event.dy)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,bad dy para");
  } else if (!ReadInteger(msg, "view_width", event.viewWidth)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no view_width para");
  } else if (!ReadInteger(msg, "view_height", event.viewHeight)) {
    REVERSE_TRACE(kTraceError, "ReverseEventMsg decode  failed,no view_height para");
  } else {
    return event;
  }
  return std::nullopt;
}

std::optional<OvraReverseHeartBeat> DecodeHeartBeat(const Json::Value& msg) {
  OvraReverseHeartBeat heartbeat;
  // Both members share one log line, so a missing or mistyped deviceid is reported with the seq
  // text as well.
  if (!ReadInteger(msg, "seq", heartbeat.seq) || !ReadText(msg, "deviceid", heartbeat.deviceId)) {
    REVERSE_TRACE(kTraceError, "OvraReverseHeartBeat decode  failed,no seq para");
    return std::nullopt;
  }
  return heartbeat;
}

std::optional<OvraReverseStartCast> DecodeStartCast(const Json::Value& msg) {
  OvraReverseStartCast request;
  if (!ReadInteger(msg, "seq", request.seq)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode  failed,no seq para");
  } else if (!ReadText(msg, "receiver_ip", request.receiverIp)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode  failed,no receiverIP para");
  } else if (!ReadText(msg, "receiver_ip2", request.receiverIp2)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode  failed,no receiverIP2 para");
  } else if (!ReadText(msg, "receiver_name", request.receiverName)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode  failed,no receiverName para");
  } else if (!ReadUnsigned(msg, "receiver_port", request.receiverPort)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode  failed,no receiverPort para");
  } else if (!ReadText(msg, "receiver_pincode", request.receiverPinCode)) {
    REVERSE_TRACE(kTraceError, "OvraReverseStartCast decode failed,no receiverPinCode para");
  } else {
    return request;
  }
  return std::nullopt;
}

std::string ReverseDatagram(const Json::Value& value) {
  std::string text = ovra::jsonWriteFast(value);
  // The NUL becomes part of the string's size, so senders must go by size(); a length taken with
  // strlen() would leave it out.
  text.push_back('\0');
  return text;
}

std::string EncodeReverseReg(const std::string& deviceId, const std::string& deviceName) {
  Json::Value msg(Json::objectValue);
  msg["msg"] = "reverse_reg";
  msg["deviceid"] = deviceId;
  msg["devicename"] = deviceName;  // UTF-8 throughout: the code-page conversion is the identity
  return ReverseDatagram(msg);
}

std::string EncodeHeartBeat(const OvraReverseHeartBeat& heartbeat) {
  Json::Value msg(Json::objectValue);
  msg["msg"] = "reverse_heartbeat";
  msg["deviceid"] = heartbeat.deviceId;
  msg["seq"] = heartbeat.seq;
  return ReverseDatagram(msg);
}

std::string EncodeStartCastRsp(int seq, const std::string& deviceId) {
  // The order of the assignments does not matter: Json::Value keeps object members sorted by key,
  // so "code" is written first.
  Json::Value msg(Json::objectValue);
  msg["msg"] = "reverse_startcast_rsp";
  msg["seq"] = seq;
  msg["deviceid"] = deviceId;
  msg["code"] = 0;
  return ReverseDatagram(msg);
}

}  // namespace Control

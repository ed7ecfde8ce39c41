#pragma once

// The reverse channel's datagrams: decoding what the receiver sends and encoding the PC's replies.

#include <json/json.h>

#include <optional>
#include <string>

namespace Control {

// "reverse": one mouse event in the receiver's view.
struct ReverseEventMsg {
  int type = 0;
  int x = 0, y = 0;
  int seq = 0;
  int dx = 0, dy = 0;  // absent ones count as 0
  int viewWidth = 0, viewHeight = 0;
};

// "reverse_heartbeat", both directions.
struct OvraReverseHeartBeat {
  int seq = 0;
  std::string deviceId;
};

// "reverse_startcast": the receiver asks the PC to cast to it.
struct OvraReverseStartCast {
  int seq = 0;
  std::string receiverIp, receiverIp2, receiverName;
  unsigned receiverPort = 0;
  std::string receiverPinCode;
};

// Each decoder checks the members in the protocol's order and logs the first one that is missing,
// null or of another type; nothing means the message is dropped.
std::optional<ReverseEventMsg> DecodeReverseEvent(const Json::Value& msg);
std::optional<OvraReverseHeartBeat> DecodeHeartBeat(const Json::Value& msg);
std::optional<OvraReverseStartCast> DecodeStartCast(const Json::Value& msg);

// Datagrams as sent: compact JSON with sorted keys, a line feed and a NUL byte.
std::string EncodeReverseReg(const std::string& deviceId, const std::string& deviceName);
std::string EncodeHeartBeat(const OvraReverseHeartBeat& heartbeat);
std::string EncodeStartCastRsp(int seq, const std::string& deviceId);

// The JSON text of a value followed by the NUL byte that ends every datagram.
std::string ReverseDatagram(const Json::Value& value);

}  // namespace Control

#pragma once
// The base of the control messages, their classification and their framing on the wire.

#include <json/json.h>

#include <array>
#include <string>
#include <string_view>

namespace ovra {

enum Ovra2MsgKind { OVRA2_MSG_REQUEST = 0, OVRA2_MSG_RESPONSE = 1 };

// Base of the control messages: plain values that encode to and decode from JSON text.
class Ovra2Msg {
 public:
  Ovra2Msg(const char* type, int kind, int seq) : type(type), kind(kind), seq(seq) {}
  virtual ~Ovra2Msg() = default;

  // Replaces out with the message's compact JSON text (ending with a line feed).
  void encode(std::string& out) const;
  // Reads the fields; a missing required key is logged and stops decoding, leaving the fields
  // read so far filled.
  virtual void decode(const Json::Value& root) = 0;
  // Parses text and decodes it when parsing succeeds.
  void decodeText(const std::string& text);

  std::string type;
  int kind;
  int seq;

 protected:
  virtual void encodeFields(Json::Value& root) const = 0;
};

inline constexpr std::array<std::string_view, 7> kOvra2RequestTypes = {
    "login", "setup", "hangup", "update", "update_media", "notify", "media_status"};
inline constexpr std::array<std::string_view, 5> kOvra2ResponseTypes = {
    "login_rsp", "hangup_rsp", "setup_rsp", "update_media_rsp", "common_rsp"};

// A type is a response when it contains "_rsp"; "heart_beat" is one exactly when heartbeatIsResponse.
bool ovra2IsResponse(std::string_view type, bool heartbeatIsResponse);

// What goes on the wire for one message: its text and one NUL byte.
std::string ovra2Frame(const std::string& text);

}  // namespace ovra

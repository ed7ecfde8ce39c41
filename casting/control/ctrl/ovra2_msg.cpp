/*
 * Holds the JSON text steps shared by the control messages, while derived classes fill and read
 * the Json::Value, plus the response test and the wire framing.
 */
#include "casting/control/ctrl/ovra2_msg.h"

#include "casting/base/json_text.h"
#include "casting/base/safe_json_parse.h"

namespace ovra {

void Ovra2Msg::encode(std::string& out) const {
  Json::Value root(Json::objectValue);
  encodeFields(root);
  out = jsonWriteFast(root);
}

void Ovra2Msg::decodeText(const std::string& text) {
  Json::Value root;
  std::string error;
  // On a parse failure the fields keep their values and error is dropped.
  if (safeJsonParse(text, root, error)) decode(root);
}

bool ovra2IsResponse(std::string_view type, bool heartbeatIsResponse) {
  if (type.find("_rsp") != std::string_view::npos) return true;
  return heartbeatIsResponse && type == "heart_beat";
}

std::string ovra2Frame(const std::string& text) {
  std::string frame = text;
  frame.push_back('\0');
  return frame;
}

}  // namespace ovra

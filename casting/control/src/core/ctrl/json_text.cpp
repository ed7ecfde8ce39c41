#include "json_text.h"

#include <cstring>

// FastWriter and Reader are the exact text forms of the protocol; JsonCpp marks them deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::string JsonWriteFast(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

bool JsonParse(const std::string& text, Json::Value& value, std::string& error) {
  Json::Reader reader;
  if (reader.parse(text, value, true)) return true;
  error = reader.getFormattedErrorMessages();
  return false;
}

#pragma GCC diagnostic pop

const Json::Value* JsonMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return nullptr;
  const Json::Value* member = object.find(key, key + std::strlen(key));
  if (member == nullptr || member->isNull()) return nullptr;
  return member;
}

bool JsonReadInt(const Json::Value& object, const char* key, int& out) {
  const Json::Value* member = JsonMember(object, key);
  if (member == nullptr || member->isString() || !member->isConvertibleTo(Json::intValue)) return false;
  out = member->asInt();
  return true;
}

bool JsonReadText(const Json::Value& object, const char* key, std::string& out) {
  const Json::Value* member = JsonMember(object, key);
  if (member == nullptr || !member->isConvertibleTo(Json::stringValue)) return false;
  out = member->asString();
  return true;
}

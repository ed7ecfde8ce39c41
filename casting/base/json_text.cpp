#include "casting/base/json_text.h"

#include <cstring>

namespace ovra {

// FastWriter is the exact text form of the protocol; JsonCpp marks it deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::string jsonWriteFast(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

#pragma GCC diagnostic pop

const Json::Value* jsonMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return nullptr;
  const Json::Value* member = object.find(key, key + std::strlen(key));
  if (member == nullptr || member->isNull()) return nullptr;
  return member;
}

bool jsonReadInt(const Json::Value& object, const char* key, int& out) {
  const Json::Value* member = jsonMember(object, key);
  if (member == nullptr || member->isString() || !member->isConvertibleTo(Json::intValue)) return false;
  out = member->asInt();
  return true;
}

bool jsonReadText(const Json::Value& object, const char* key, std::string& out) {
  const Json::Value* member = jsonMember(object, key);
  if (member == nullptr || !member->isConvertibleTo(Json::stringValue)) return false;
  out = member->asString();
  return true;
}

}  // namespace ovra

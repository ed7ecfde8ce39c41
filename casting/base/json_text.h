#pragma once
// Writing JSON in the control protocol's compact form and typed reads of its members.

#include <json/json.h>

#include <string>

namespace ovra {

// JSON text in the control protocol's own form: Json::FastWriter's compact output (members in
// ascending key order, a line feed at the end). Texts are read by safeJsonParse.
std::string jsonWriteFast(const Json::Value& value);

// Typed reads of one member. A member that is missing, null, or not convertible to the wanted
// type counts as absent (false, out untouched). Reals in range are truncated, booleans give 0 or 1;
// numbers and booleans read as text give their JSON text form.
bool jsonReadInt(const Json::Value& object, const char* key, int& out);
bool jsonReadText(const Json::Value& object, const char* key, std::string& out);
// The member when it is present and not null, else nullptr.
const Json::Value* jsonMember(const Json::Value& object, const char* key);

}  // namespace ovra

#include "casting/base/safe_json_parse.h"

#include <exception>
#include <memory>

namespace ovra {

namespace {

// JsonCpp's CharReaderBuilder set to the old Json::Reader's rules (its Features::all()), with
// the depth bound added.
const Json::CharReaderBuilder& builder() {
  static const Json::CharReaderBuilder* const instance = [] {
    auto* made = new Json::CharReaderBuilder();
    Json::Value& settings = made->settings_;
    settings["allowComments"] = true;
    settings["allowTrailingCommas"] = false;
    settings["strictRoot"] = false;
    settings["allowDroppedNullPlaceholders"] = false;
    settings["allowNumericKeys"] = false;
    settings["allowSingleQuotes"] = false;
    settings["failIfExtra"] = false;
    settings["rejectDupKeys"] = false;
    settings["allowSpecialFloats"] = false;
    settings["collectComments"] = false;
    settings["stackLimit"] = kSafeJsonMaxDepth;
    return made;
  }();
  return *instance;
}

}  // namespace

bool safeJsonParse(std::string_view text, Json::Value& value, std::string& error) {
  if (text.size() > kSafeJsonMaxBytes) {
    error = "text of " + std::to_string(text.size()) + " bytes is over the limit";
    return false;
  }
  // Making a reader looks up a dozen settings by name and allocates its stacks, which cost as much
  // as parsing a whole control message; each thread keeps one, and every parse starts it afresh.
  thread_local std::unique_ptr<Json::CharReader> reader;
  try {
    if (!reader) reader.reset(builder().newCharReader());
    Json::Value parsed;
    const char* begin = text.empty() ? "" : text.data();
    if (!reader->parse(begin, begin + text.size(), &parsed, &error)) return false;
    value.swap(parsed);
    return true;
  } catch (const std::exception& e) {  // JsonCpp throws past its stack limit, and on allocation failure
    reader.reset();  // left mid-parse: the next text gets a new one
    error = e.what();
    return false;
  }
}

}  // namespace ovra

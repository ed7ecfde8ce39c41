#include "casting/control/ctrl/msg_mask.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "casting/base/json_text.h"
#include "casting/base/safe_json_parse.h"

namespace ovra {

namespace {

constexpr std::array<std::string_view, 4> kSecretNames = {"pass", "pin", "tokon", "token"};

bool isSecretName(const std::string& name) {
  return std::find(kSecretNames.begin(), kSecretNames.end(), name) != kSecretNames.end();
}

// Replaces every secret member's value, at any depth. True when one was found.
bool maskSecrets(Json::Value& value) {
  bool found = false;
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      Json::Value& member = value[name];
      if (isSecretName(name)) {
        member = kOvra2MsgMask;
        found = true;
      } else {
        found = maskSecrets(member) || found;
      }
    }
  } else if (value.isArray()) {
    for (Json::Value& element : value) found = maskSecrets(element) || found;
  }
  return found;
}

size_t skipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// End of the value that starts at pos: behind the closing quote of a string (or the text's end
// for an unterminated one), else at the next delimiter.
size_t valueEnd(std::string_view text, size_t pos) {
  if (pos < text.size() && text[pos] == '"') {
    for (size_t i = pos + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return i + 1;
      }
    }
    return text.size();
  }
  size_t i = pos;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
         !std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  return i;
}

// The fallback for texts that do not parse: finds the quoted key names in the characters.
std::string maskRawText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t keyAt = std::string_view::npos;
    std::string key;
    for (std::string_view name : kSecretNames) {
      std::string candidate = '"' + std::string(name) + '"';
      size_t found = text.find(candidate, pos);
      if (found < keyAt) {
        keyAt = found;
        key = candidate;
      }
    }
    if (keyAt == std::string_view::npos) break;
    size_t afterKey = keyAt + key.size();
    size_t colon = skipBlanks(text, afterKey);
    if (colon >= text.size() || text[colon] != ':') {
      out.append(text.substr(pos, afterKey - pos));
      pos = afterKey;
      continue;
    }
    size_t valueAt = skipBlanks(text, colon + 1);
    out.append(text.substr(pos, valueAt - pos));
    size_t end = valueEnd(text, valueAt);
    if (end > valueAt) {
      out.push_back('"');
      out.append(kOvra2MsgMask);
      out.push_back('"');
    }
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string ovra2MaskMsg(std::string_view text) {
  Json::Value message;
  std::string error;
  if (!safeJsonParse(text, message, error)) return maskRawText(text);
  if (!maskSecrets(message)) return std::string(text);  // nothing to hide: shown as it came
  std::string out = jsonWriteFast(message);
  if (!out.empty() && out.back() == '\n' && (text.empty() || text.back() != '\n')) out.pop_back();
  return out;
}

}  // namespace ovra

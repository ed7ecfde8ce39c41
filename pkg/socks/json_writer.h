#pragma once
// A compact JSON writer: object keys in ascending byte order, and "<", ">", "&" escaped so a line
// is safe to paste into HTML log viewers.
#include <map>
#include <string>
#include <string_view>

namespace socks {

// A quoted, escaped JSON string.
std::string JsonString(std::string_view text);

// An object whose members are already encoded values; Text() sorts the keys.
class JsonObject {
 public:
  void Add(std::string key, std::string encodedValue) { members_[std::move(key)] = std::move(encodedValue); }
  std::string Text() const;

 private:
  std::map<std::string, std::string> members_;
};

}  // namespace socks

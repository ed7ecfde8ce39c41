#include "pkg/redis/url.h"

#include <charconv>
#include <string_view>

namespace redis {
namespace {

template <typename T>
bool parseNumber(std::string_view text, T& out) {
  // from_chars stops at the first character that does not fit: "12x" yields 12 with `end` at the
  // x, which the last check refuses.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string Endpoint::Redacted() const {
  std::string auth = password.empty() ? "" : user + ":***@";
  std::string host = this->host.find(':') != std::string::npos ? "[" + this->host + "]" : this->host;
  return "redis://" + auth + host + ":" + std::to_string(port) + "/" + std::to_string(db);
}

util::Result<Endpoint> ParseUrl(const std::string& url) {
  constexpr std::string_view kScheme = "redis://";
  std::string_view rest(url);
  if (rest.substr(0, kScheme.size()) != kScheme)
    return {{}, util::Error::New("redis address: must start with redis://")};
  rest.remove_prefix(kScheme.size());
  Endpoint ep;
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    if (!parseNumber(rest.substr(slash + 1), ep.db) || ep.db < 0)
      return {{}, util::Error::New("redis address: the database after / must be a number")};
    rest = rest.substr(0, slash);
  }
  // Splitting at the last @ and the first colon lets a password hold both: "u:a:b@c@host" gives
  // user "u" and password "a:b@c".
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view auth = rest.substr(0, at);
    size_t colon = auth.find(':');
    if (colon == std::string_view::npos) return {{}, util::Error::New("redis address: expected user:password@")};
    ep.user = std::string(auth.substr(0, colon));
    ep.password = std::string(auth.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  std::string_view host = rest, port;
  // Brackets keep the colons of an IPv6 host apart from the port's: "[::1]:6380" gives host "::1"
  // and port "6380".
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return {{}, util::Error::New("redis address: unclosed [ in the host")};
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return {{}, util::Error::New("redis address: expected :port after the host")};
      port = rest.substr(close + 2);
    }
  } else if (size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return {{}, util::Error::New("redis address: no host")};
  ep.host = std::string(host);
  if (!port.empty() && (!parseNumber(port, ep.port) || ep.port == 0))
    return {{}, util::Error::New("redis address: the port must be a number from 1 to 65535")};
  return {std::move(ep), {}};
}

}  // namespace redis

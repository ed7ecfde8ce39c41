#include "internal/strell/request_origin.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace strell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An origin as browsers send it: scheme://host[:port], without a path.
std::string normalOrigin(std::string_view origin) {
  std::string out = lower(origin);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// The host part of an authority ("[::1]:80" gives "[::1]"); the port part in `port`, empty if none.
std::string_view hostOf(std::string_view authority, std::string_view& port) {
  port = {};
  if (authority.empty()) return authority;
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || (authority.front() == '[' && authority.find(']', colon) != std::string_view::npos))
    return authority;
  port = authority.substr(colon + 1);
  return authority.substr(0, colon);
}

bool isAddressLiteral(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::error_code ec;
  asio::ip::make_address(std::string(host), ec);
  return !ec;
}

std::string literalOf(const asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

}  // namespace

RequestOrigin::RequestOrigin(const std::string& configured, const asio::ip::tcp::endpoint& bound,
                             std::vector<std::string> allowedOrigins)
    : names_{"localhost", "127.0.0.1", "[::1]", literalOf(bound.address())},
      anyAddressLiteral_(bound.address().is_unspecified()),
      port_(bound.port()) {
  std::string_view ignoredPort;
  if (std::string_view host = hostOf(configured, ignoredPort); !host.empty()) names_.push_back(lower(host));
  for (const auto& origin : allowedOrigins) allowedOrigins_.push_back(normalOrigin(origin));
}

bool RequestOrigin::ownAuthority(std::string_view authority) const {
  if (authority.empty()) return false;
  std::string text = lower(authority);
  std::string_view port;
  std::string_view host = hostOf(text, port);
  if ((port.empty() ? "80" : std::string(port)) != std::to_string(port_)) return false;
  if (std::find(names_.begin(), names_.end(), host) != names_.end()) return true;
  return anyAddressLiteral_ && isAddressLiteral(host);
}

std::string RequestOrigin::Refusal(const RequestHeaders& h) const {
  // A request without Host (HTTP/1.0) cannot come from a browser, which always sends one.
  if (h.host && !ownAuthority(*h.host)) return "the Host header names another site";
  if (h.origin) {
    std::string origin = normalOrigin(*h.origin);
    bool allowed = std::find(allowedOrigins_.begin(), allowedOrigins_.end(), origin) != allowedOrigins_.end() ||
                   (origin.starts_with("http://") && ownAuthority(std::string_view(origin).substr(7)));
    if (!allowed) return "the request comes from a page of another origin";
  } else if (h.fetchSite && *h.fetchSite != "same-origin" && *h.fetchSite != "none") {
    // Browsers send no Origin with a plain link or image, but they do say where it comes from.
    return "the request comes from a page of another site";
  }
  return "";
}

}  // namespace strell

#include "pkg/socks/proxy_header.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace socks {
namespace {

constexpr std::string_view kV1Prefix = "PROXY ";
constexpr std::string_view kV2Signature{"\r\n\r\n\0\r\nQUIT\n", 12};
constexpr size_t kV2Fixed = 16;
// The shortest header of either version ("PROXY UNKNOWN\r\n"): a first read of this size takes
// nothing past any header.
constexpr size_t kShortest = 15;

ProxyHeaderParse make(ProxyHeaderParse::Kind kind) {
  ProxyHeaderParse out;
  out.kind = kind;
  return out;
}
ProxyHeaderParse invalid(std::string why) {
  ProxyHeaderParse out = make(ProxyHeaderParse::Invalid);
  out.error = std::move(why);
  return out;
}
ProxyHeaderParse incomplete(size_t need) {
  ProxyHeaderParse out = make(ProxyHeaderParse::Incomplete);
  out.need = need;
  return out;
}
ProxyHeaderParse local() { return make(ProxyHeaderParse::Local); }
ProxyHeaderParse proxied(asio::ip::address address, uint16_t port) {
  ProxyHeaderParse out = make(ProxyHeaderParse::Proxied);
  out.source = asio::ip::tcp::endpoint(address, port);
  return out;
}

bool startsLike(std::string_view have, std::string_view prefix) {
  size_t n = std::min(have.size(), prefix.size());
  return have.substr(0, n) == prefix.substr(0, n);
}

std::vector<std::string_view> splitSpaces(std::string_view line) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t space = line.find(' ', start);
    parts.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) return parts;
    start = space + 1;
  }
}

// A decimal port without sign or leading zeros.
std::optional<uint16_t> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

ProxyHeaderParse parseV1(std::string_view have) {
  size_t crlf = have.find("\r\n");
  if (crlf == std::string_view::npos) {
    if (have.size() >= kMaxProxyV1) return invalid("version 1 line longer than 107 bytes");
    return incomplete(1);
  }
  if (crlf + 2 != have.size()) return invalid("bytes after the version 1 line");
  auto parts = splitSpaces(have.substr(0, crlf));
  if (parts.size() >= 2 && parts[1] == "UNKNOWN") return local();
  if (parts.size() != 6 || (parts[1] != "TCP4" && parts[1] != "TCP6")) return invalid("malformed version 1 line");
  std::error_code ec;
  asio::ip::address source = asio::ip::make_address(std::string(parts[2]), ec);
  auto port = parsePort(parts[4]);
  if (ec || !port || !parsePort(parts[5]) || source.is_v4() != (parts[1] == "TCP4"))
    return invalid("malformed version 1 addresses");
  asio::ip::make_address(std::string(parts[3]), ec);
  if (ec) return invalid("malformed version 1 addresses");
  return proxied(source, *port);
}

ProxyHeaderParse parseV2(std::span<const uint8_t> head) {
  if (head.size() < kV2Fixed) return incomplete(kV2Fixed - head.size());
  const uint8_t versionCommand = head[12], family = head[13];
  const size_t length = (size_t{head[14]} << 8) | head[15];
  if (versionCommand >> 4 != 2) return invalid("unknown version 2 version");
  if (length > kMaxProxyV2Body) return invalid("version 2 header too long");
  if (head.size() < kV2Fixed + length) return incomplete(kV2Fixed + length - head.size());
  const auto body = head.subspan(kV2Fixed);
  switch (versionCommand & 0x0F) {
    case 0x0: return local();
    case 0x1: break;
    default: return invalid("unknown version 2 command");
  }
  auto port = [&](size_t at) { return static_cast<uint16_t>((body[at] << 8) | body[at + 1]); };
  switch (family) {
    case 0x00: return local();  // the balancer names nobody: the connection speaks for itself
    case 0x11: {                // TCP over IPv4
      if (body.size() < 12) return invalid("version 2 IPv4 addresses cut short");
      asio::ip::address_v4::bytes_type b;
      std::copy_n(body.begin(), 4, b.begin());
      return proxied(asio::ip::address_v4(b), port(8));
    }
    case 0x21: {  // TCP over IPv6
      if (body.size() < 36) return invalid("version 2 IPv6 addresses cut short");
      asio::ip::address_v6::bytes_type b;
      std::copy_n(body.begin(), 16, b.begin());
      return proxied(asio::ip::address_v6(b), port(32));
    }
    default: return invalid("version 2 family other than TCP");
  }
}

}  // namespace

ProxyHeaderParse ParseProxyHeader(std::span<const uint8_t> head) {
  std::string_view have(reinterpret_cast<const char*>(head.data()), head.size());
  const bool v1 = startsLike(have, kV1Prefix), v2 = startsLike(have, kV2Signature);
  if (!v1 && !v2) return invalid("no PROXY protocol header");
  if (head.size() < kShortest) return incomplete(kShortest - head.size());
  return v1 ? parseV1(have) : parseV2(head);
}

asio::awaitable<util::Result<std::optional<asio::ip::tcp::endpoint>>> ReadProxyHeader(util::Conn& conn,
                                                                                      util::Clock::duration limit) {
  using Out = util::Result<std::optional<asio::ip::tcp::endpoint>>;
  conn.SetReadDeadline(util::After(limit));
  std::vector<uint8_t> head;
  for (;;) {
    ProxyHeaderParse parsed = ParseProxyHeader(head);
    if (parsed.kind == ProxyHeaderParse::Invalid)
      co_return Out{std::nullopt, util::Error::Format("proxy protocol: %s", parsed.error.c_str())};
    if (parsed.kind != ProxyHeaderParse::Incomplete) {
      conn.SetReadDeadline(std::nullopt);
      co_return Out{parsed.source, {}};
    }
    const size_t have = head.size();
    head.resize(have + parsed.need);
    if (util::IoResult r = co_await util::ReadFull(conn, std::span(head).subspan(have)); r.err)
      co_return Out{std::nullopt, util::Error::Wrap(r.err, "proxy protocol: read header - ")};
  }
}

}  // namespace socks

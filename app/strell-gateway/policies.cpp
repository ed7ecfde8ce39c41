#include "app/strell-gateway/policies.h"

#include <openssl/sha.h>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <fstream>

#include "pkg/socks/errors.h"
#include "pkg/util/asio_compat.h"
#include "pkg/util/base64.h"
#include "pkg/util/dial.h"
#include "pkg/util/keep_alive.h"
#include "pkg/util/name_lookup.h"
#include "pkg/util/tcp_conn.h"

namespace gateway {

namespace {

TokenAuthenticator::Digest TokenDigest(const std::string& token) {
  TokenAuthenticator::Digest digest{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest.data());
  return digest;
}

// Where the resolver leaves the end of the dial limit for DialTarget (steady clock ticks).
constexpr const char* kDialDeadlineKey = "dial-deadline";

}  // namespace

TokenAuthenticator::TokenAuthenticator(const std::set<std::string>& tokens) {
  for (const auto& token : tokens) digests_.push_back(TokenDigest(token));
  std::sort(digests_.begin(), digests_.end());
}

// A search among the digests, not the tokens: how long it takes depends on where the presented token's
// digest falls among them, which tells a guesser nothing about any token, and a million tokens cost
// twenty comparisons.
util::Error TokenAuthenticator::Authenticate(socks::Request& request) {
  if (!request.Client) return socks::ErrAuthFailed;
  const Digest presented = TokenDigest(request.Client->Token);
  return std::binary_search(digests_.begin(), digests_.end(), presented) ? util::Error() : socks::ErrAuthFailed;
}

asio::awaitable<socks::Resolved> SystemResolver::Resolve(socks::Context ctx, std::string name) {
  auto deadline = util::Clock::now() + kTargetDialLimit;
  auto looked = co_await util::LookupHost(co_await asio::this_coro::executor, name, deadline);
  if (looked.err) co_return socks::Resolved{ctx, {}, looked.err};
  auto pick = looked.value.front();
  for (const auto& address : looked.value) {
    if (address.is_v4()) {
      pick = address;
      break;
    }
  }
  std::vector<uint8_t> ip;
  if (pick.is_v4()) {
    auto b = pick.to_v4().to_bytes();
    ip.assign(b.begin(), b.end());
  } else {
    auto b = pick.to_v6().to_bytes();
    ip.assign(b.begin(), b.end());
  }
  ctx.values[kDialDeadlineKey] = std::to_string(deadline.time_since_epoch().count());
  co_return socks::Resolved{ctx, std::move(ip), {}};
}

asio::awaitable<util::Result<std::shared_ptr<util::Conn>>> DialTarget(socks::Context ctx, std::string,
                                                                      std::string address) {
  auto deadline = util::Clock::now() + kTargetDialLimit;
  if (auto it = ctx.values.find(kDialDeadlineKey); it != ctx.values.end())
    deadline = util::Clock::time_point(util::Clock::duration(std::stoll(it->second)));
  auto dialed = co_await util::DialTimeout(co_await asio::this_coro::executor, address, deadline - util::Clock::now());
  if (dialed.value) util::EnableKeepAlive(dialed.value->Socket());  // a vanished target must not hold its session
  co_return util::Result<std::shared_ptr<util::Conn>>{dialed.value, dialed.err};
}

asio::ip::address DialledAddress(const std::vector<uint8_t>& ip) {
  asio::ip::address addr;
  if (ip.size() == 4) {
    addr = asio::ip::address_v4({ip[0], ip[1], ip[2], ip[3]});
  } else {
    asio::ip::address_v6::bytes_type b;
    std::copy(ip.begin(), ip.end(), b.begin());
    auto v6 = asio::ip::address_v6(b);
    addr = v6.is_v4_mapped() ? asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, v6))
                             : asio::ip::address(v6);
  }
  // Connecting to the unspecified address reaches this host.
  if (addr.is_unspecified())
    return addr.is_v4() ? asio::ip::address(asio::ip::address_v4::loopback())
                        : asio::ip::address(asio::ip::address_v6::loopback());
  return addr;
}

std::pair<socks::Context, bool> DenyRanges::Allow(socks::Context ctx, const socks::Request& request) {
  if (denied_.empty()) return {ctx, true};
  // The address that will be dialled: the rewritten one, else the request's (resolved by now).
  const auto& ip = request.realDestAddr.IP.empty() ? request.DestAddr.IP : request.realDestAddr.IP;
  // A name no resolver turned into an address could lead anywhere.
  if (ip.size() != 4 && ip.size() != 16) return {ctx, false};
  return {ctx, !InRanges(denied_, DialledAddress(ip))};
}

bool InRanges(const std::vector<Network>& ranges, const asio::ip::address& addr) {
  for (const auto& net : ranges) {
    if (auto* v4 = std::get_if<asio::ip::network_v4>(&net); v4 && addr.is_v4()) {
      if ((addr.to_v4().to_uint() & v4->netmask().to_uint()) == v4->network().to_uint()) return true;
    } else if (auto* v6 = std::get_if<asio::ip::network_v6>(&net); v6 && addr.is_v6()) {
      asio::ip::network_v6 host(addr.to_v6(), 128);
      if (host.is_subnet_of(*v6) || host == *v6) return true;
    }
  }
  return false;
}

util::Result<Network> ParseNetwork(const std::string& text) {
  std::error_code ec;
  if (text.find(':') == std::string::npos) {
    auto net = asio::ip::make_network_v4(text, ec);
    if (!ec) return {net.canonical(), {}};
  } else {
    auto net = asio::ip::make_network_v6(text, ec);
    if (!ec) return {net.canonical(), {}};
  }
  return {{}, util::Error::Format("invalid CIDR address: %s", text.c_str())};
}

std::string Counters::Summary() const {
  return util::Sprintf(
      "state inflight_conn=%lld inflight_accept=%lld errors=%llu auth_failed=%llu panics=%llu "
      "bytes_in=%llu bytes_out=%llu",
      static_cast<long long>(inflightConn.load()), static_cast<long long>(inflightAccept.load()),
      static_cast<unsigned long long>(errors.load()),
      static_cast<unsigned long long>(refusals[static_cast<size_t>(socks::Refusal::BadToken)].load()),
      static_cast<unsigned long long>(panics.load()), static_cast<unsigned long long>(bytesIn.load()),
      static_cast<unsigned long long>(bytesOut.load()));
}

util::Result<std::set<std::string>> ReadTokenFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {{}, util::Error::Format("open %s: %s", path.c_str(), std::strerror(errno))};
  std::set<std::string> tokens;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view t = util::TrimSpace(line);
    if (t.empty() || t.front() == '#') continue;
    tokens.emplace(t);
  }
  return {std::move(tokens), {}};
}

}  // namespace gateway

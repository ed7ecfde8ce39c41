#pragma once
// The policies strell-gateway plugs into the gateway server: accepted tokens, name lookups and the
// target dial under one time limit, an allow-all rule set with denied ranges, and atomic counters.
#include <array>
#include <asio/ip/network_v4.hpp>
#include <asio/ip/network_v6.hpp>
#include <atomic>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "pkg/metrics/histogram.h"
#include "pkg/socks/server.h"

namespace gateway {

// Accepts exactly the configured tokens; any other is refused with ErrAuthFailed. A client's token
// is checked in constant time: it is hashed to a fixed length and compared with every accepted
// token's hash in full, so neither the time taken nor the token's length tells a client how close it
// came or which token it matched.
class TokenAuthenticator final : public socks::Authenticator {
 public:
  explicit TokenAuthenticator(const std::set<std::string>& tokens);
  util::Error Authenticate(socks::Request& request) override;

  using Digest = std::array<uint8_t, 32>;  // SHA-256

 private:
  std::vector<Digest> digests_;
};

// A CONNECT's name lookup and the dial of its target share this limit.
inline constexpr util::Clock::duration kTargetDialLimit = std::chrono::seconds(2);

// Looks names up (/etc/hosts, then DNS), preferring an IPv4 address, within kTargetDialLimit; the
// context carries the limit's end on to DialTarget.
class SystemResolver final : public socks::NameResolver {
 public:
  asio::awaitable<socks::Resolved> Resolve(socks::Context ctx, std::string name) override;
};

// Dials a CONNECT's target within what is left of kTargetDialLimit, and turns keep-alive on for it.
asio::awaitable<util::Result<std::shared_ptr<util::Conn>>> DialTarget(socks::Context ctx, std::string network,
                                                                      std::string address);

using Network = std::variant<asio::ip::network_v4, asio::ip::network_v6>;

// The address a connection to `ip` (4 or 16 bytes) reaches: IPv4-mapped IPv6 as IPv4, and the
// unspecified address as loopback.
asio::ip::address DialledAddress(const std::vector<uint8_t>& ip);

// Allows every destination except those whose dialled address is inside a denied range. With any
// range denied, a destination without an address (a name left unresolved) is refused.
class DenyRanges final : public socks::RuleSet {
 public:
  explicit DenyRanges(std::vector<Network> denied) : denied_(std::move(denied)) {}
  std::pair<socks::Context, bool> Allow(socks::Context ctx, const socks::Request& request) override;

 private:
  const std::vector<Network> denied_;
};

// Parses "10.0.0.0/8" or "fd00::/8".
util::Result<Network> ParseNetwork(const std::string& text);

// The gateway's figures for the periodic log and the metrics page. Sessions update them with
// relaxed operations: each figure stands alone and readers need no order between them.
class Counters final : public socks::State {
 public:
  void IncInflightConn(uint64_t n) override { add(inflightConn, static_cast<int64_t>(n)); }
  void DecInflightConn(uint64_t n) override {
    add(inflightConn, -static_cast<int64_t>(n));
    add(served, n);
  }
  void IncInflightAccept(uint64_t n) override { add(inflightAccept, static_cast<int64_t>(n)); }
  void DecInflightAccept(uint64_t n) override { add(inflightAccept, -static_cast<int64_t>(n)); }
  void IncErr(uint64_t n) override { add(errors, n); }
  void IncAuthFailed(uint64_t n) override { add(refusals[static_cast<size_t>(socks::Refusal::BadToken)], n); }
  void IncPanic(uint64_t n) override { add(panics, n); }
  void IncBytesIn(uint64_t n) override { add(bytesIn, n); }
  void IncBytesOut(uint64_t n) override { add(bytesOut, n); }
  void IncRefused(socks::Refusal reason) override { add(refusals[static_cast<size_t>(reason)], 1); }
  void IncHandshakeFailed(socks::HandshakeFailure reason) override {
    add(handshakeFailures[static_cast<size_t>(reason)], 1);
  }
  void ObserveSession(util::Clock::duration d) override { sessionSeconds.Observe(d); }
  void ObserveHandshake(util::Clock::duration d) override { handshakeSeconds.Observe(d); }
  // One line with every counter, for the periodic log.
  std::string Summary() const;

  std::atomic<int64_t> inflightConn{0}, inflightAccept{0};
  std::atomic<uint64_t> served{0}, errors{0}, panics{0}, bytesIn{0}, bytesOut{0};
  std::array<std::atomic<uint64_t>, socks::kRefusalNames.size()> refusals{};  // by socks::Refusal
  std::array<std::atomic<uint64_t>, socks::kHandshakeFailureNames.size()> handshakeFailures{};
  metrics::Histogram sessionSeconds{metrics::SessionBuckets()};
  metrics::Histogram handshakeSeconds{metrics::HandshakeBuckets()};

 private:
  template <typename T, typename N>
  static void add(std::atomic<T>& counter, N n) {
    counter.fetch_add(static_cast<T>(n), std::memory_order_relaxed);
  }
};

// Reads accepted tokens, one per line; blank lines and lines starting with "#" are skipped.
util::Result<std::set<std::string>> ReadTokenFile(const std::string& path);

}  // namespace gateway

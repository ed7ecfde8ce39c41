#pragma once
// The PROXY protocol header (versions 1 and 2) a load balancer puts in front of each connection it
// passes on, naming the client it speaks for. Parsed from exactly the bytes of the header, so that
// nothing of the tunnel stream behind it is read early.
#include <asio/ip/tcp.hpp>
#include <optional>
#include <span>
#include <string>

#include "pkg/util/conn.h"

namespace socks {

// A version 1 line is at most 107 bytes; a version 2 header may carry TLVs after the addresses, of
// which we take this many bytes at most (HAProxy sends none unless configured to).
inline constexpr size_t kMaxProxyV1 = 107;
inline constexpr size_t kMaxProxyV2Body = 512;

struct ProxyHeaderParse {
  enum Kind { Incomplete, Proxied, Local, Invalid };
  Kind kind = Incomplete;
  size_t need = 0;  // Incomplete: bytes to read before parsing again, all of them still the header's
  std::optional<asio::ip::tcp::endpoint> source;  // Proxied: the client the balancer speaks for
  std::string error;                              // Invalid: why
};

// Parses the header at the start of `head`, which holds nothing beyond it. Local: the balancer's
// own connection (a health check, "UNKNOWN", an unspecified family): the socket's address stands.
ProxyHeaderParse ParseProxyHeader(std::span<const uint8_t> head);

// Reads one header from `conn` within `limit`, taking no byte past it. Local gives no endpoint.
asio::awaitable<util::Result<std::optional<asio::ip::tcp::endpoint>>> ReadProxyHeader(util::Conn& conn,
                                                                                      util::Clock::duration limit);

}  // namespace socks

#pragma once
// The client side of SOCKS5 (RFC 1928, with RFC 1929 username/password) used to hand captured
// connections to the local proxy.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pkg/util/conn.h"

namespace socks5 {

// A SOCKS5 address in wire form: type byte, address, big-endian port.
using Addr = std::vector<uint8_t>;

enum AddrType : uint8_t { AtypIPv4 = 1, AtypDomainName = 3, AtypIPv6 = 4 };
constexpr uint8_t CmdConnect = 1;
constexpr size_t MaxAddrLen = 1 + 1 + 255 + 2;

struct Reply {
  uint8_t code = 0;
  std::string String() const;
};

struct User {
  std::string Username;
  std::string Password;
};

// The whole client handshake on an open stream; returns the bound address the server reports.
asio::awaitable<util::Result<Addr>> ClientHandshake(util::Conn& rw, const Addr& addr, uint8_t command,
                                                     const std::optional<User>& user);

// Reads one SOCKS5 address into `b` (at least MaxAddrLen bytes) and returns it.
asio::awaitable<util::Result<Addr>> ReadAddr(util::Conn& r, std::span<uint8_t> b);

}  // namespace socks5

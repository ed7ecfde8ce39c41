#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

namespace socks {

// An address as carried in SOCKS5 messages: a domain name or an IP (4 or 16 bytes), and a port.
struct AddrSpec {
  std::string FQDN;
  std::vector<uint8_t> IP;
  int Port = 0;

  // Host and port joined for dialling; a host with a colon goes in square brackets.
  std::string Address() const;
  // "name (ip):port" with a name, else "ip:port"; an absent IP prints as "<nil>".
  std::string String() const;
  // The textual IP: dotted decimal for IPv4 and IPv4-mapped, compressed form for IPv6, "<nil>" when absent.
  std::string IPText() const;

  static AddrSpec FromEndpoint(const asio::ip::tcp::endpoint& ep);
  bool Empty() const { return FQDN.empty() && IP.empty() && Port == 0; }
};

}  // namespace socks

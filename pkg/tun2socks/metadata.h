#pragma once
// The description of one captured flow and the address ranges whose flows are refused.
#include <asio/ip/address.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "pkg/tun2socks/transport/socks5/socks5.h"

namespace tun2socks {

struct Metadata {
  std::string Net = "tcp";
  asio::ip::address SrcIP, MidIP, DstIP;
  uint16_t SrcPort = 0, MidPort = 0, DstPort = 0;

  std::string DestinationAddress() const;
  std::string SourceAddress() const;
  std::string String() const { return DestinationAddress(); }
  const std::string& Network() const { return Net; }
  socks5::Addr SerializeSocksAddr() const;
};

// A set of address prefixes with a membership test.
class Ranger {
 public:
  Ranger(std::initializer_list<const char*> prefixes);
  bool Contains(const asio::ip::address& ip) const;

 private:
  struct Prefix {
    asio::ip::address_v6 net;  // IPv4 held in mapped form
    int bits;
  };
  std::vector<Prefix> prefixes_;
};

// Flows to these destinations are closed at once: IPv4 multicast and every IPv6 address.
const Ranger& IgnoreRanger();

}  // namespace tun2socks

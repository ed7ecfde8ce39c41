#include "pkg/tun2socks/metadata.h"

#include <string_view>

namespace tun2socks {

namespace {
std::string join(const asio::ip::address& ip, uint16_t port) {
  std::string host = ip.to_string();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}
asio::ip::address_v6 widen(const asio::ip::address& ip) {
  return ip.is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, ip.to_v4()) : ip.to_v6();
}
}  // namespace

std::string Metadata::DestinationAddress() const { return join(DstIP, DstPort); }
std::string Metadata::SourceAddress() const { return join(SrcIP, SrcPort); }

socks5::Addr Metadata::SerializeSocksAddr() const {
  socks5::Addr out;
  auto v6 = widen(DstIP);
  if (v6.is_v4_mapped()) {
    auto b = asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes();
    out = {socks5::AtypIPv4, b[0], b[1], b[2], b[3]};
  } else {
    auto b = v6.to_bytes();
    out.push_back(socks5::AtypIPv6);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(static_cast<uint8_t>(DstPort >> 8));
  out.push_back(static_cast<uint8_t>(DstPort));
  return out;
}

Ranger::Ranger(std::initializer_list<const char*> prefixes) {
  for (std::string_view p : prefixes) {
    auto slash = p.find('/');
    auto ip = asio::ip::make_address(std::string(p.substr(0, slash)));
    int bits = std::stoi(std::string(p.substr(slash + 1)));
    prefixes_.push_back({widen(ip), ip.is_v4() ? bits + 96 : bits});
  }
}

bool Ranger::Contains(const asio::ip::address& ip) const {
  auto wide = widen(ip);
  bool v4 = wide.is_v4_mapped();
  auto b = wide.to_bytes();
  for (const auto& p : prefixes_) {
    // A prefix holds addresses of its own family only: "::/0" is every IPv6 address, no IPv4 one.
    if (p.net.is_v4_mapped() != v4) continue;
    auto n = p.net.to_bytes();
    int bits = p.bits;
    bool match = true;
    for (size_t i = 0; bits > 0 && match; ++i, bits -= 8) {
      uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
      match = (b[i] & mask) == (n[i] & mask);
    }
    if (match) return true;
  }
  return false;
}

const Ranger& IgnoreRanger() {
  static const Ranger ranger{"224.0.0.0/4", "::/0"};
  return ranger;
}

}  // namespace tun2socks

#include "pkg/socks/socks_address.h"

#include <algorithm>

namespace socks {
namespace {

bool isV4Mapped(const std::vector<uint8_t>& ip) {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return ip.size() == 16 && std::equal(ip.begin(), ip.begin() + 12, kPrefix);
}

}  // namespace

std::string AddrSpec::IPText() const {
  if (IP.size() == 4 || isV4Mapped(IP)) {
    const uint8_t* b = IP.data() + (IP.size() - 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
  if (IP.size() == 16) {
    asio::ip::address_v6::bytes_type bytes;
    std::copy(IP.begin(), IP.end(), bytes.begin());
    return asio::ip::address_v6(bytes).to_string();
  }
  if (IP.empty()) return "<nil>";
  // Go prints an IP of odd length as "?" followed by its hexadecimal bytes.
  static const char* kHex = "0123456789abcdef";
  std::string out = "?";
  for (uint8_t b : IP) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string AddrSpec::Address() const {
  std::string host = IP.empty() ? FQDN : IPText();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + std::to_string(Port);
}

std::string AddrSpec::String() const {
  if (!FQDN.empty()) return FQDN + " (" + IPText() + "):" + std::to_string(Port);
  return IPText() + ":" + std::to_string(Port);
}

AddrSpec AddrSpec::FromEndpoint(const asio::ip::tcp::endpoint& ep) {
  AddrSpec spec;
  auto addr = ep.address();
  if (addr.is_v4()) {
    auto b = addr.to_v4().to_bytes();
    spec.IP.assign(b.begin(), b.end());
  } else {
    auto b = addr.to_v6().to_bytes();
    spec.IP.assign(b.begin(), b.end());
  }
  spec.Port = ep.port();
  return spec;
}

}  // namespace socks

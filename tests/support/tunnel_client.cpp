#include "tests/support/tunnel_client.h"

#include <arpa/inet.h>

namespace testsupport {
namespace {

std::string u32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

}  // namespace

TunnelClient::TunnelClient(int gatewayPort, const std::string& source, int recvTimeoutMs)
    : socket_("127.0.0.1", gatewayPort, recvTimeoutMs, source) {
  key_.Set(simple::kDefaultTableKey);
  for (int i = 0; i < 256; ++i) inverse_[key_.table[i]] = static_cast<uint8_t>(i);
}

std::string TunnelClient::Login(const std::string& token, const std::string& openid) {
  return std::string(1, '\x01') + std::string(16, 'L') + u32(static_cast<uint32_t>(token.size())) + token +
         u32(static_cast<uint32_t>(openid.size())) + openid + std::string("\x05\x01\x00", 3);
}

std::string TunnelClient::Connect(uint8_t atyp, const std::string& address, int port) {
  return std::string("\x05\x01\x00", 3) + static_cast<char>(atyp) + address + static_cast<char>(port >> 8) +
         static_cast<char>(port & 0xff);
}

std::string TunnelClient::ConnectTo(const std::string& ipv4, int port) {
  in_addr a{};
  inet_pton(AF_INET, ipv4.c_str(), &a);
  return Connect(1, std::string(reinterpret_cast<const char*>(&a), 4), port);
}

bool TunnelClient::Send(std::string plain) {
  for (char& c : plain) c = static_cast<char>(key_.table[static_cast<uint8_t>(c)]);
  return socket_.SendAll(plain);
}

std::string TunnelClient::Recv(size_t n) {
  std::string got = socket_.RecvExactly(n);
  for (char& c : got) c = static_cast<char>(inverse_[static_cast<uint8_t>(c)]);
  return got;
}

TunnelClient::Outcome TunnelClient::Handshake(const std::string& token, const std::string& request) {
  Outcome out;
  if (!Send(Login(token) + request) || Recv(2) != std::string("\x05\x00", 2)) return out;
  std::string m5 = Recv(2);
  if (m5 == std::string("\x01\x00", 2)) {
    out.accepted = true;
    std::string reply = Recv(10);
    if (reply.size() >= 2) out.rep = static_cast<uint8_t>(reply[1]);
  } else if (m5 == std::string("\x01\xff", 2)) {
    std::string len = Recv(4);
    if (len.size() == 4) {
      uint32_t n = uint32_t(uint8_t(len[0])) << 24 | uint32_t(uint8_t(len[1])) << 16 | uint32_t(uint8_t(len[2])) << 8 |
                   uint8_t(len[3]);
      out.reason = Recv(n);
    }
  }
  return out;
}

}  // namespace testsupport

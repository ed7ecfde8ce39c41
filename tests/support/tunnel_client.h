#pragma once
// Test support: the client's side of the tunnel handshake under the table cipher, written byte by
// byte, so tests can send a gateway what no honest client sends.
#include <string>

#include "pkg/cipher/simple/simple.h"
#include "tests/support/net.h"

namespace testsupport {

class TunnelClient {
 public:
  // Connects to the gateway on 127.0.0.1:gatewayPort from `source`.
  explicit TunnelClient(int gatewayPort, const std::string& source = "127.0.0.1", int recvTimeoutMs = 5000);

  // The login (version, log id, token, open identifier) and the SOCKS5 greeting.
  static std::string Login(const std::string& token, const std::string& openid = "user-1");
  // A SOCKS5 CONNECT with address type `atyp` and its address bytes as they go on the wire.
  static std::string Connect(uint8_t atyp, const std::string& address, int port);
  static std::string ConnectTo(const std::string& ipv4, int port);

  struct Outcome {
    bool accepted = false;
    std::string reason;  // the gateway's refusal text, when not accepted
    int rep = -1;        // the SOCKS5 reply code, when accepted
  };
  // Sends the login and `request`, then reads the gateway's answers.
  Outcome Handshake(const std::string& token, const std::string& request);

  bool Send(std::string plain);
  std::string Recv(size_t n);
  Socket& Raw() { return socket_; }

 private:
  Socket socket_;
  simple::Key key_;
  std::array<uint8_t, 256> inverse_{};
};

}  // namespace testsupport

/*
 * Binds a socket to port 0, so the kernel picks a free port, and reads the choice back with
 * getsockname.
 */
#include "casting/testing/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace ovra {

LoopbackSocket::LoopbackSocket(int type, const char* address) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  socklen_t size = sizeof local;
  // port_ stays 0 unless all these steps succeed, which is what ok() tests.
  if (fd_ >= 0 && inet_pton(AF_INET, address, &local.sin_addr) == 1 &&
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), size) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    port_ = ntohs(local.sin_port);
  }
}

LoopbackSocket::~LoopbackSocket() {
  if (fd_ >= 0) ::close(fd_);
}

// The temporary closes its socket on return, which frees the port.
uint16_t freeLoopbackPort(int type) { return LoopbackSocket(type).port(); }

}  // namespace ovra

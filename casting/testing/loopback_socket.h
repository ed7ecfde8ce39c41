#pragma once
// A socket bound to a loopback address on a port the kernel chose, for tests.

#include <sys/socket.h>

#include <cstdint>

namespace ovra {

class LoopbackSocket {
 public:
  // type is SOCK_DGRAM or SOCK_STREAM. A stream socket is bound but does not listen: connecting to
  // it is refused, which makes it a closed port while it lives.
  explicit LoopbackSocket(int type, const char* address = "127.0.0.1");
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool ok() const { return port_ != 0; }
  int fd() const { return fd_; }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// A loopback port of the given type that the kernel just gave out and nobody holds now.
uint16_t freeLoopbackPort(int type);

}  // namespace ovra

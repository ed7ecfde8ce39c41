#pragma once
// A small owner of one IPv4 socket, as the UDP control transport and the probe listener use it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

// The kit's own util, apart from the access client's.
namespace ovra::util {

class Socket {
 public:
  static constexpr int kStream = 1;  // any other type opens a datagram socket
  static constexpr int kInvalid = -1;

  explicit Socket(int type);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  ssize_t sendto(const void* data, size_t length, const sockaddr_in& to);
  // Receives one datagram; flags are passed to the system (MSG_TRUNC reports the full length).
  ssize_t recvfrom(void* buffer, size_t size, sockaddr_in& from, int flags = 0);
  // Binds to port on every local address (0: a port the system picks). False on failure.
  bool bindAny(int port);
  bool setBroadcast(bool on);
  // The bound local port; 0 when unbound or closed.
  int localPort() const;
  // Shuts both directions down and closes the socket.
  void close();

 private:
  int fd_;
};

}  // namespace ovra::util

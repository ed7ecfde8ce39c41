#include "casting/control/tran/util/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

namespace ovra::util {

Socket::Socket(int type) { fd_ = ::socket(AF_INET, (type == kStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0); }

Socket::~Socket() { close(); }

ssize_t Socket::sendto(const void* data, size_t length, const sockaddr_in& to) {
  if (fd_ == kInvalid) return -1;
  return ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

ssize_t Socket::recvfrom(void* buffer, size_t size, sockaddr_in& from, int flags) {
  if (fd_ == kInvalid) return -1;
  socklen_t fromLength = sizeof(from);
  return ::recvfrom(fd_, buffer, size, flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
}

bool Socket::bindAny(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return fd_ != kInvalid && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool Socket::setBroadcast(bool on) {
  int value = on ? 1 : 0;
  return fd_ != kInvalid && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) == 0;
}

int Socket::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (fd_ == kInvalid || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

void Socket::close() {
  if (fd_ == kInvalid) return;
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  fd_ = kInvalid;
}

}  // namespace ovra::util

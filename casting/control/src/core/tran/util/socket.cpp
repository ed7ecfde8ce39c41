#include "socket.h"

#include <fcntl.h>
#include <unistd.h>

namespace util {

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

void Socket::close() {
  if (fd_ == kInvalid) return;
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  fd_ = kInvalid;
}

}  // namespace util

/*
 * Binds a Unix datagram socket to a path of its own and returns the messages sent there, one per
 * call.
 */
#include "tests/support/notify_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

NotifySocket::NotifySocket() {
  // The pid separates test processes and the counter separates objects within one, as in
  // notify-4242-0 and notify-4242-1.
  static std::atomic<int> next{0};
  path_ =
      std::filesystem::temp_directory_path() / ("notify-" + std::to_string(getpid()) + "-" + std::to_string(next++));
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
  // A file left by an earlier process with the same pid would make bind fail.
  unlink(path_.c_str());
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind " + path_);
}

NotifySocket::~NotifySocket() {
  close(fd_);
  unlink(path_.c_str());
}

std::string NotifySocket::Next(std::chrono::milliseconds timeout) {
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[512];
  // Each recv takes one datagram and cuts it at 512 bytes.
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

}  // namespace testsupport

#pragma once
// Test support: a stand-in for systemd's notification socket (NOTIFY_SOCKET), a bound AF_UNIX
// datagram socket that reads what sd_notify(3) sends.
#include <chrono>
#include <string>

namespace testsupport {

class NotifySocket {
 public:
  NotifySocket();  // binds a fresh path under the temporary folder
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& Path() const { return path_; }
  // The next message, or "" when none comes within `timeout`.
  std::string Next(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace testsupport

#pragma once
// An echo target for thousands of connections on one thread (epoll): everything read is written
// back; when the peer ends its side, the rest is written and the connection closed.
#include <atomic>
#include <thread>

namespace testsupport {

class EchoLoop {
 public:
  EchoLoop();  // listens on 127.0.0.1, a free port
  ~EchoLoop();
  EchoLoop(const EchoLoop&) = delete;
  EchoLoop& operator=(const EchoLoop&) = delete;

  int Port() const { return port_; }
  int Open() const { return open_.load(); }

 private:
  void run();

  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::atomic<int> open_{0};
  std::thread thread_;
};

}  // namespace testsupport

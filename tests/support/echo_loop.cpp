/*
 * Runs a TCP echo server on one thread around an epoll set that holds the listener, an eventfd and
 * the accepted peers. The constructor finishes all setup before it starts the thread; from then on
 * the connection table belongs to that thread, and the open count is atomic because other threads
 * read it. The destructor writes to the eventfd to end the loop, then joins before closing the
 * descriptors the loop waits on.
 */
#include "tests/support/echo_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace testsupport {
namespace {

// Checked before a read, not after it, so pending can pass the mark by one buffer: at most 262143
// + 65536 = 327679 bytes.
constexpr size_t kMaxPending = 256 << 10;  // stop reading a peer that does not read its echo

struct Connection {
  std::string pending;  // read, not yet written back
  bool ended = false;   // the peer has ended its side
};

}  // namespace

EchoLoop::EchoLoop() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 4096) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("echo target cannot listen");
  }
  // The bind asked for port 0; getsockname has replaced it with the port the kernel chose.
  port_ = ntohs(addr.sin_port);
  epollFd_ = epoll_create1(0);
  wakeFd_ = eventfd(0, EFD_NONBLOCK);
  epoll_event in{EPOLLIN, {.fd = listenFd_}};
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &in);
  epoll_event wake{EPOLLIN, {.fd = wakeFd_}};
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
  thread_ = std::thread([this] { run(); });
}

EchoLoop::~EchoLoop() {
  uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
  }
  thread_.join();
  close(wakeFd_);
  close(epollFd_);
  close(listenFd_);
}

void EchoLoop::run() {
  std::unordered_map<int, std::unique_ptr<Connection>> connections;
  // Destroys the Connection that serve() works on by reference, so it may run only after serve()
  // has returned.
  auto finish = [&](int fd) {
    close(fd);
    connections.erase(fd);
    --open_;
  };
  // Writes what is pending; reads only while little is pending. False once the connection is done.
  auto serve = [&](int fd, Connection& c) {
    char buf[64 << 10];
    for (;;) {
      while (!c.pending.empty()) {
        ssize_t n = send(fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EAGAIN) break;
          return false;
        }
        c.pending.erase(0, static_cast<size_t>(n));
      }
      if (c.ended) {
        if (c.pending.empty()) return false;
        break;
      }
      if (c.pending.size() >= kMaxPending) break;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0) {
        if (errno == EAGAIN) break;
        return false;
      }
      if (n == 0) {
        c.ended = true;
        // Goes round once more to write what is left; with nothing pending, the check above ends
        // the connection at once instead of waiting for another event.
        continue;
      }
      c.pending.append(buf, static_cast<size_t>(n));
    }
    // EPOLLOUT is requested only with data waiting, as an idle socket is nearly always writable
    // and would wake the loop without pause. An ended peer stays readable, so EPOLLIN is left out
    // for it.
    uint32_t wanted = c.pending.empty() ? EPOLLIN : EPOLLOUT;
    if (!c.pending.empty() && !c.ended) wanted |= EPOLLIN;
    epoll_event want{wanted, {.fd = fd}};
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &want);
    return true;
  };

  epoll_event events[256];
  for (;;) {
    int ready = epoll_wait(epollFd_, events, 256, -1);
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wakeFd_) {
        for (auto& [open, c] : connections) close(open);
        return;
      }
      if (fd == listenFd_) {
        // Takes every waiting peer; the non-blocking listener makes accept4 fail once the queue is
        // empty, where a blocking one would stall all connections.
        for (int peer; (peer = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
          connections[peer] = std::make_unique<Connection>();
          ++open_;
          epoll_event in{EPOLLIN, {.fd = peer}};
          epoll_ctl(epollFd_, EPOLL_CTL_ADD, peer, &in);
        }
        continue;
      }
      auto it = connections.find(fd);
      if (it != connections.end() && !serve(fd, *it->second)) finish(fd);
    }
  }
}

}  // namespace testsupport

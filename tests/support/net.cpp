/*
 * Provides blocking TCP clients and servers, with a SOCKS5 handshake on top of the client side.
 * Socket reports trouble through a descriptor of -1, false results or short reads, not by
 * throwing. TargetServer accepts on one thread and gives each connection to a worker that closes
 * it when the handler returns, or parks it until destruction when there is no handler.
 */
#include "tests/support/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsupport {
namespace {

// Repeats send() because one call may take only part of the data. MSG_NOSIGNAL turns a closed peer
// into a false result; without it SIGPIPE would by default end the test process.
bool sendAll(int fd, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Socket::Socket(const std::string& ipv4, int port, int recvTimeoutMs, const std::string& source) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      Close();
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr);
  // 1500 ms becomes 1 s and 500000 µs. A value of 0 means no time-out at all.
  timeval tv{recvTimeoutMs / 1000, (recvTimeoutMs % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
}

Socket::~Socket() { Close(); }

// May be called repeatedly: the -1 left behind keeps Reset(), the destructor and a moved-from
// object from closing a descriptor twice.
void Socket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Socket::SendAll(const std::string& bytes) { return sendAll(fd_, bytes.data(), bytes.size()); }

std::string Socket::RecvExactly(size_t n) {
  std::string out;
  char buf[65536];
  while (out.size() < n) {
    // Asks for no more than is still missing, so bytes after the first n stay in the socket for
    // the next call.
    ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

std::string Socket::RecvAll() {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

// Takes one byte from the stream if there is one; that case and a time-out both give false.
bool Socket::PeerClosed() {
  char c;
  ssize_t got = recv(fd_, &c, 1, 0);
  // A peer that closes with our bytes still unread resets the connection instead of ending it.
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

void Socket::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

void Socket::Reset() {
  linger abort{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

TargetServer::TargetServer(std::function<void(int fd)> serve, const std::string& ipv4, int port) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Lets a fixed port be bound again while earlier connections on it are still in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 512) != 0)
    throw std::runtime_error("target server: listen failed");
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Copies `serve`, since the constructor's parameter is gone while the thread still runs.
  acceptor_ = std::thread([this, serve] {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      // Wakes every 50 ms so that stop_ is noticed even when nobody connects.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      ++accepted_;
      if (!serve) {
        held_.push_back(fd);
        continue;
      }
      workers_.emplace_back([fd, serve] {
        serve(fd);
        close(fd);
      });
    }
  });
}

TargetServer::~TargetServer() {
  stop_ = true;
  // The acceptor fills workers_ and held_, so it must be finished before they are walked. Joining
  // the workers waits for their handlers, so a handler has to end on its own.
  acceptor_.join();
  close(listenFd_);
  for (auto& w : workers_) w.join();
  for (int fd : held_) close(fd);
}

void TargetServer::Echo(int fd) {
  // The 10 s apply to each recv, not to the whole connection: a peer that keeps sending is served
  // for longer.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0 || !sendAll(fd, buf, static_cast<size_t>(n))) return;
  }
}

void TargetServer::Silent(int fd) {
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[4096];
  while (recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

std::string TargetServer::Pattern(size_t size) {
  std::string out(size, '\0');
  // The fixed start value makes the bytes repeatable, and a shorter pattern is a prefix of a
  // longer one. It must not be zero, as the shifts and xors would then yield only zeros.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x);
  }
  return out;
}

std::function<void(int)> TargetServer::Download(size_t size) {
  return [size](int fd) {
    std::string data = Pattern(size);
    sendAll(fd, data.data(), data.size());
  };
}

SocksReply Socks5Connect(Socket& s, int targetPort, const std::string& host) {
  SocksReply r;
  // The explicit length keeps the zero byte, which would otherwise end the string. Giving up here
  // leaves both replies empty, and Rep() then returns -1.
  if (!s.SendAll(std::string("\x05\x01\x00", 3))) return r;
  r.method = s.RecvExactly(2);
  std::string req("\x05\x01\x00", 3);
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
    req.push_back('\x01');
    req.append(reinterpret_cast<const char*>(&a), 4);
  } else {
    // A host that is not a dotted IPv4 address goes out as a name for the proxy to resolve. Its
    // length is sent in one byte, so it can have at most 255 characters.
    req.push_back('\x03');
    req.push_back(static_cast<char>(host.size()));
    req += host;
  }
  // High byte first: 8080 is 0x1f90 and goes out as 0x1f, 0x90.
  req.push_back(static_cast<char>(targetPort >> 8));
  req.push_back(static_cast<char>(targetPort & 0xff));
  if (!s.SendAll(req)) return r;
  // Ten bytes is the size of a reply that carries an IPv4 address: 4 of header, 4 of address, 2 of
  // port.
  r.reply = s.RecvExactly(10);
  return r;
}

}  // namespace testsupport

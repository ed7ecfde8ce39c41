#pragma once
// Test support: blocking loopback sockets, a target server, and a SOCKS5 client for driving strell.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A connected TCP socket to 127.0.0.1:port with a receive time-out; closes on destruction.
class Socket {
 public:
  explicit Socket(int port, int recvTimeoutMs = 5000) : Socket("127.0.0.1", port, recvTimeoutMs) {}
  // `source`: the local address to connect from (another loopback address, say); empty: any.
  Socket(const std::string& ipv4, int port, int recvTimeoutMs, const std::string& source = "");
  ~Socket();
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket(const Socket&) = delete;

  bool Connected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  bool SendAll(const std::string& bytes);
  // Reads exactly n bytes; fewer when the peer closes or the time-out passes.
  std::string RecvExactly(size_t n);
  // Reads until the peer closes (or the time-out passes).
  std::string RecvAll();
  // True when the peer has closed (or reset) the connection with no byte sent; waits at most the time-out.
  bool PeerClosed();
  void ShutdownWrite();
  void Close();
  // Closes with a reset instead of an orderly end (zero linger).
  void Reset();

 private:
  int fd_ = -1;
};

// A TCP server on 127.0.0.1 that runs `serve(fd)` on a thread per connection. An empty `serve` holds
// every connection open and unread until destruction, on no thread of its own: thousands cost only
// their descriptors.
class TargetServer {
 public:
  explicit TargetServer(std::function<void(int fd)> serve, const std::string& ipv4 = "127.0.0.1", int port = 0);
  ~TargetServer();
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

  // Echoes everything back until the peer closes.
  static void Echo(int fd);
  // Reads until the peer closes (at most 10 s), never answering.
  static void Silent(int fd);
  // Sends `size` deterministic bytes, then closes.
  static std::function<void(int)> Download(size_t size);
  static std::string Pattern(size_t size);

 private:
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::vector<int> held_;
};

// Greets with "no authentication" and asks for a CONNECT to 127.0.0.1:targetPort.
// Returns the method reply (2 bytes) and the reply (10 bytes) as read.
struct SocksReply {
  std::string method;
  std::string reply;
  int Rep() const { return reply.size() >= 2 ? static_cast<uint8_t>(reply[1]) : -1; }
};
SocksReply Socks5Connect(Socket& s, int targetPort, const std::string& host = "127.0.0.1");

}  // namespace testsupport

#include "pkg/httpserve/bounded_server.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pkg/httpserve/socket_calls.h"
#include "pkg/httpserve/thread_per_connection.h"

namespace httpserve {
namespace {

using Clock = std::chrono::steady_clock;

// A connection's socket under a deadline and a cap on what one request may read. The library's own
// stream has only a time limit per read, which a peer sending a byte now and then never reaches,
// and its header reader keeps every line it is sent. Received bytes stay buffered from one request
// to the next, so pipelined requests are not lost.
class BoundedStream final : public httplib::Stream {
 public:
  BoundedStream(socket_t sock, std::chrono::milliseconds writeTime) : sock_(sock), writeTime_(writeTime) {}

  // Starts a request: reads end at `deadline`, and at most `readLimit` bytes are taken for it.
  void StartRequest(Clock::time_point deadline, size_t readLimit) {
    readDeadline_ = deadline;
    // Bytes already buffered belong to this request and count against its limit.
    const size_t buffered = end_ - pos_;
    readLeft_ = readLimit > buffered ? readLimit - buffered : 0;
  }
  // True when the next request's first byte is here or arrives within `idle`.
  bool WaitForNext(std::chrono::milliseconds idle) const {
    return pos_ < end_ || waitUntil(false, Clock::now() + idle);
  }
  // A read was refused because the request reached its byte limit: what follows cannot be a request.
  bool Exhausted() const { return exhausted_; }

  bool is_readable() const override { return pos_ < end_ || waitUntil(false, readDeadline_); }
  bool is_writable() const override { return waitUntil(true, Clock::now() + writeTime_); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == end_) {
      size_t room = std::min(buf_.size(), readLeft_);
      if (room == 0) {
        exhausted_ = true;
        return -1;
      }
      if (!waitUntil(false, readDeadline_)) {
        lateRequest_ = true;
        return -1;
      }
      ssize_t n = ::recv(sock_, buf_.data(), static_cast<int>(room), 0);
      if (n <= 0) return n;
      readLeft_ -= static_cast<size_t>(n);
      pos_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - pos_);
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // A request that did not arrive in time gets no answer: the connection just closes.
    if (lateRequest_ || !is_writable()) return -1;
    return sockets::Send(sock_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // True when the socket is ready to read (or to write) before `deadline`.
  bool waitUntil(bool write, Clock::time_point deadline) const {
    return sockets::WaitReady(sock_, write,
                              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }

  // `get` is getpeername or getsockname.
  template <class Get>
  void address(Get get, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(service);
  }

  socket_t sock_;
  std::chrono::milliseconds writeTime_;
  Clock::time_point readDeadline_{};
  size_t readLeft_ = 0;
  bool exhausted_ = false;
  bool lateRequest_ = false;
  std::array<char, 4096> buf_{};
  size_t pos_ = 0, end_ = 0;
};

// Tells a connection beyond the cap to come back later, without waiting for it to read.
void refuse(socket_t sock) {
  static constexpr char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  sockets::Send(sock, kBusy, sizeof kBusy - 1, true);
}

}  // namespace

BoundedServer::BoundedServer(ServerLimits limits) : limits_(limits) {
  new_task_queue = [cap = limits_.connections] { return new ThreadPerConnection(cap); };
  set_payload_max_length(limits_.requestBytes);
  // What the answers advertise in their Keep-Alive header.
  set_keep_alive_max_count(limits_.requestsPerConnection);
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTime).count()));
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  bool answered = false;
  if (ThreadPerConnection::Refusing()) {
    refuse(sock);
  } else {
    BoundedStream stream(sock, limits_.writeTime);
    for (size_t served = 0; served < limits_.requestsPerConnection; ++served) {
      if (served > 0 && !stream.WaitForNext(limits_.idleTime)) break;
      stream.StartRequest(Clock::now() + limits_.requestTime, limits_.requestBytes);
      bool last = served + 1 == limits_.requestsPerConnection, closed = false;
      if (!process_request(stream, last, closed, [](httplib::Request&) {})) break;
      answered = true;
      if (closed || stream.Exhausted()) break;
    }
  }
  sockets::ShutdownBoth(sock);
  sockets::Close(sock);
  return answered;
}

}  // namespace httpserve

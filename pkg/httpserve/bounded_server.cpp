#include "pkg/httpserve/bounded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "pkg/httpserve/thread_per_connection.h"

namespace httpserve {
namespace {

using Clock = std::chrono::steady_clock;

// A connection's socket under one deadline and a cap on what is read. The library's own stream has
// only a time limit per read, which a peer sending a byte now and then never reaches, and its
// header reader keeps every line it is sent.
class BoundedStream final : public httplib::Stream {
 public:
  BoundedStream(socket_t sock, Clock::time_point deadline, size_t readLimit)
      : sock_(sock), deadline_(deadline), readLeft_(readLimit) {}

  bool is_readable() const override { return pos_ < end_ || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == end_) {
      size_t room = std::min(buf_.size(), readLeft_);
      if (room == 0 || !wait(POLLIN)) return -1;
      ssize_t n = ::recv(sock_, buf_.data(), room, 0);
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
    if (!wait(POLLOUT)) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // True when the socket is ready for `events` before the deadline.
  bool wait(short events) const {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{sock_, events, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) return false;
    }
  }

  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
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
  Clock::time_point deadline_;
  size_t readLeft_;
  std::array<char, 4096> buf_{};
  size_t pos_ = 0, end_ = 0;
};

}  // namespace

BoundedServer::BoundedServer() {
  new_task_queue = [] { return new ThreadPerConnection; };
  set_payload_max_length(kRequestBytes);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  bool answered = false;
  if (active_.fetch_add(1) < kConnections) {
    BoundedStream stream(sock, Clock::now() + kConnectionTime, kRequestBytes);
    bool closed = false;
    answered = process_request(stream, /*close_connection=*/true, closed, [](httplib::Request&) {});
  }
  active_.fetch_sub(1);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return answered;
}

}  // namespace httpserve

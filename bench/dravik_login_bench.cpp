// Time from the casting host's login to its return on loopback, over TCP and over UDP, with the protocol stack's
// loop already running, against one bare TCP connect + request/response round trip measured in the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "casting/control/ctrl/ovra_client_ctx.h"
#include "casting/host/dravik.h"
#include "casting/host/testing/null_notify.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 50;

double MedianMilliseconds(const std::function<bool()>& once) {
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    if (!once()) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// A loopback server answering each connection's one NUL-ended request with one NUL-ended response.
class EchoServer {
 public:
  EchoServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        const int conn = accept(fd_, nullptr, nullptr);
        if (conn < 0 || stopping_) {
          if (conn >= 0) close(conn);
          return;
        }
        char buffer[256];
        if (recv(conn, buffer, sizeof buffer, 0) > 0) send(conn, "{\"msg\":\"ok\"}", 13, MSG_NOSIGNAL);
        close(conn);
      }
    });
  }
  ~EchoServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

bool BareRoundTrip(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char buffer[256];
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  send(fd, "{\"msg\":\"login\"}", 16, MSG_NOSIGNAL) == 16 && recv(fd, buffer, sizeof buffer, 0) > 0;
  close(fd);
  return ok;
}

double MeasureLogin(fake_receiver::Transport transport) {
  fake_receiver::Options options;
  options.transport = transport;
  fake_receiver::FakeReceiver receiver(options);
  const bool udp = transport == fake_receiver::Transport::Udp;
  dravik_testing::NullNotify notify;
  const DravikPara para{&notify, udp, "", "bench", "", 3840, 2160, nullptr, nullptr, nullptr};
  dravik::Dravik host(para, "/tmp/", udp ? dravik::kWeakNetBits : dravik::kPlainNetBits, createPipra);
  const LoginPara limits{udp ? dravik::kWeakNetBits : 0, 1920, 1080};
  // The first login also waits for the loop to start; it is not counted.
  if (host.login("127.0.0.1", static_cast<uint16_t>(receiver.port()), "1234", "", "", &limits) != 0) return -1;
  return MedianMilliseconds(
      [&] { return host.login("127.0.0.1", static_cast<uint16_t>(receiver.port()), "1234", "", "", &limits) == 0; });
}

}  // namespace

int main() {
  unsetenv("DISPLAY");  // the login's cost, not the desktop's
  ovra::OvraClientCtx::instance().setLoopStartDelay(std::chrono::milliseconds(0));
  EchoServer echo;
  const double bare = MedianMilliseconds([&] { return BareRoundTrip(echo.port()); });
  const double tcp = MeasureLogin(fake_receiver::Transport::Tcp);
  const double udp = MeasureLogin(fake_receiver::Transport::Udp);
  std::printf("median of %d each\n", kRuns);
  std::printf("bare TCP connect + round trip %8.3f ms\n", bare);
  std::printf("login over TCP                %8.3f ms  (%.1fx the bare round trip)\n", tcp, tcp / bare);
  std::printf("login over UDP                %8.3f ms  (%.1fx the bare round trip)\n", udp, udp / bare);
  const bool met = tcp >= 0 && udp >= 0 && tcp < 10 && udp < 10;
  std::printf("goal, under 10 ms each: %s\n", met ? "met" : "missed");
  return tcp >= 0 && udp >= 0 ? 0 : 1;
}

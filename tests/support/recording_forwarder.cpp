#include "tests/support/recording_forwarder.h"

#include "tests/support/chain.h"

#include <poll.h>
#include <sys/socket.h>

#include <thread>

namespace testsupport {

RecordingForwarder::RecordingForwarder(int listenPort, int gatewayPort)
    : gatewayPort_(gatewayPort), server_([this](int fd) { forward(fd); }, "127.0.0.1", listenPort) {}

std::vector<std::string> RecordingForwarder::Recorded() {
  std::lock_guard lock(mu_);
  return recorded_;
}

std::vector<std::string> RecordingForwarder::WaitForRecorded(size_t count) {
  std::vector<std::string> recorded;
  for (int i = 0; i < 100 && (recorded = Recorded()).size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return recorded;
}

void RecordingForwarder::forward(int client) {
  Socket gateway(gatewayPort_, 5000);
  std::string sent;
  pollfd fds[2] = {{client, POLLIN, 0}, {gateway.Fd(), POLLIN, 0}};
  char buf[65536];
  for (bool open = true; open && poll(fds, 2, 5000) > 0;) {
    for (int i = 0; i < 2 && open; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0)
        open = false;
      else if (send(fds[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
        open = false;
      else if (i == 0)
        sent.append(buf, static_cast<size_t>(n));
    }
  }
  std::lock_guard lock(mu_);
  recorded_.push_back(sent);
}

RequestTarget::RequestTarget()
    : server_([this](int fd) {
        char buf[256];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
          std::lock_guard lock(mu_);
          requests_.emplace_back(buf, static_cast<size_t>(n));
        }
        send(fd, "done", 4, MSG_NOSIGNAL);
      }) {}

std::vector<std::string> RequestTarget::Requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

std::string RecordSession(int gatewayPort, int targetPort, const std::string& request) {
  ChainOptions options;
  options.startGateway = false;
  options.clientEnv = {{"strell_next_cipher", "true"}};
  Chain chain(options);
  RecordingForwarder forwarder(chain.GatewayPort(), gatewayPort);
  {
    Socket app(chain.ProxyPort());
    if (Socks5Connect(app, targetPort).Rep() != 0 || !app.SendAll(request) || app.RecvExactly(4) != "done") return "";
  }
  std::vector<std::string> recorded = forwarder.WaitForRecorded(1);
  return recorded.size() == 1 ? recorded[0] : "";
}

}  // namespace testsupport

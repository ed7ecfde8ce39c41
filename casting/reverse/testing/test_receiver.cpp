#include "casting/reverse/testing/test_receiver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TestReceiver::TestReceiver(const char* address) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address, &local.sin_addr);
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TestReceiver::~TestReceiver() {
  if (fd_ >= 0) ::close(fd_);
}

unsigned short TestReceiver::port() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

void TestReceiver::send(const std::string& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8192);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<std::string> TestReceiver::receive(int timeoutMs) {
  pollfd waiting{fd_, POLLIN, 0};
  if (::poll(&waiting, 1, timeoutMs) != 1) return std::nullopt;
  char buffer[65536];
  ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
  if (received < 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(received));
}

bool TestReceiver::pending() const {
  char byte;
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

std::optional<std::vector<std::string>> TestReceiver::sync(const std::string& deviceId) {
  const int seq = ++seq_;
  const std::string request =
      "{\"deviceid\":\"" + deviceId + "\",\"msg\":\"reverse_heartbeat\",\"seq\":" + std::to_string(seq) + "}";
  const std::string answer = Datagram(request);
  // Answers to earlier syncs' repeats are not news.
  const std::string earlierAnswer = request.substr(0, request.rfind(':') + 1);
  std::vector<std::string> before;
  for (int attempt = 0; attempt < 25; ++attempt) {
    send(request);
    while (std::optional<std::string> datagram = receive(200)) {
      if (*datagram == answer) return before;
      if (datagram->rfind(earlierAnswer, 0) != 0) before.push_back(*datagram);
    }
  }
  return std::nullopt;
}

std::string Datagram(const std::string& json) { return json + "\n" + std::string(1, '\0'); }

#include "casting/reverse/testing/fake_reverse_receiver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeReverseReceiver::FakeReverseReceiver(const char* address) : socket_(SOCK_DGRAM, address) {}

void FakeReverseReceiver::send(const std::string& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8192);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::sendto(socket_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<std::string> FakeReverseReceiver::receive(int timeoutMs) {
  pollfd waiting{socket_.fd(), POLLIN, 0};
  if (::poll(&waiting, 1, timeoutMs) != 1) return std::nullopt;
  char buffer[65536];
  ssize_t received = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
  if (received < 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(received));
}

bool FakeReverseReceiver::pending() const {
  char byte;
  return ::recv(socket_.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

std::optional<std::vector<std::string>> FakeReverseReceiver::sync(const std::string& deviceId) {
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

#include "tools/fake_receiver/fake_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/fake_receiver/receiver_token.h"
#include "tools/fake_receiver/receiver_wire.h"

namespace {

using namespace std::string_literals;
using fake_receiver::FakeReceiver;
using fake_receiver::Options;
using fake_receiver::Transport;

// A bare UDP peer of the fake receiver: sends raw datagrams and reads its answers.
class UdpPeer {
 public:
  explicit UdpPeer(int port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~UdpPeer() { ::close(fd_); }

  void send(const std::string& bytes) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof(to_));
  }
  void send(const Json::Value& message) { send(fake_receiver::frame(message)); }

  // The next answer's JSON, or null when none comes within 3 seconds.
  Json::Value answer() {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 3000) != 1) return Json::Value();
    char buffer[2048];
    ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
    Json::Value json;
    std::string type;
    std::string fault;
    if (n > 0) fake_receiver::readMessage(fake_receiver::datagramMessage({buffer, size_t(n)}).text, json, type, fault);
    return json;
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

Json::Value request(const char* type, int seq, const std::string& token) {
  Json::Value message(Json::objectValue);
  message["msg"] = type;
  message["seq"] = seq;
  message["tokon"] = token;
  message["session"] = 4242;
  return message;
}

Options udpVersion2() {
  Options options;
  options.transport = Transport::Udp;
  options.version = 2;
  return options;
}

TEST(FakeReceiver, RequestsMustCarryTheDigestFromVersionTwo) {
  FakeReceiver receiver(udpVersion2());
  UdpPeer peer(receiver.port());
  peer.send(request("heart_beat", 1, "tok-7f3a"));  // the issued token, not its digest
  Json::Value refused = peer.answer();
  EXPECT_EQ("heart_beat", refused["msg"].asString());
  EXPECT_EQ(-8, refused["error"].asInt());
  EXPECT_EQ("wrong \"tokon\"", receiver.received().back().fault);

  peer.send(request("heart_beat", 2, fake_receiver::tokenDigest("tok-7f3a")));
  Json::Value accepted = peer.answer();
  EXPECT_EQ(2, accepted["seq"].asInt());
  EXPECT_EQ(0, accepted["error"].asInt());
  EXPECT_EQ("", receiver.received().back().fault);
}

TEST(FakeReceiver, MisframedMessagesAreRecordedButNotAnswered) {
  FakeReceiver receiver(udpVersion2());
  UdpPeer peer(receiver.port());
  std::string token = receiver.sessionToken();
  std::string text = fake_receiver::messageText(request("heart_beat", 1, token));
  peer.send(text);                                   // no NUL
  peer.send(text.substr(0, text.size() - 1) + '\0');  // no line feed
  peer.send(request("heart_beat", 3, token));
  EXPECT_EQ(3, peer.answer()["seq"].asInt());  // the first answer is the framed message's
  auto received = receiver.received();
  ASSERT_EQ(3u, received.size());
  EXPECT_EQ("datagram without a NUL", received[0].fault);
  EXPECT_EQ("no line feed before the NUL", received[1].fault);
  EXPECT_EQ("heart_beat", received[1].type);
  EXPECT_EQ("", received[2].fault);
}

}  // namespace

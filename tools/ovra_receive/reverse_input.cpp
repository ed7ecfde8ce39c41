#include "tools/ovra_receive/reverse_input.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <json/json.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tools/fake_receiver/receiver_wire.h"
#include "tools/ovra_send/event_log.h"

namespace ovra_receive {

namespace {

constexpr uint16_t kDesktopPort = 8192;

// The channel's "type" for a pointer event; -1 for none.
int EventType(int button, bool pressed) {
  switch (button) {
    case 0: return 2;
    case 1: return pressed ? 0 : 1;
    case 3: return pressed ? 3 : 4;
    case 4:
    case 5: return pressed ? 5 : -1;
    default: return -1;
  }
}

}  // namespace

ReverseInput::~ReverseInput() {
  if (watch_ != 0) g_source_remove(watch_);
  if (fd_ >= 0) close(fd_);
}

bool ReverseInput::Open() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kRegistrationPort);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error_ = "UDP port " + std::to_string(kRegistrationPort) +
             " for the sender's input channel cannot be bound: " + std::strerror(errno) +
             " (--no-input runs without it)";
    return false;
  }
  watch_ = g_unix_fd_add(fd_, G_IO_IN, &ReverseInput::OnDatagram, this);
  return true;
}

void ReverseInput::SetSender(const std::string& ip) {
  sender_ = ip;
  desktop_ = {};
}

gboolean ReverseInput::OnDatagram(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<ReverseInput*>(data);
  char buffer[4096];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t n = recvfrom(self->fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (n <= 0) return G_SOURCE_CONTINUE;
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
  if (self->sender_.empty() || self->sender_ != address) return G_SOURCE_CONTINUE;  // not the casting sender
  Json::Value message;
  std::string type, fault;
  const auto text = fake_receiver::datagramMessage(std::string_view(buffer, static_cast<size_t>(n))).text;
  if (!fake_receiver::readMessage(text, message, type, fault) || type != "reverse_reg") return G_SOURCE_CONTINUE;
  const bool first = self->desktop_.sin_port == 0;
  self->desktop_ = from;
  self->desktop_.sin_port = htons(kDesktopPort);
  if (first) ovra_send::PrintEvent("input to the sender's desktop on");
  return G_SOURCE_CONTINUE;
}

void ReverseInput::Send(int x, int y, int width, int height, int button, bool pressed) {
  const int type = EventType(button, pressed);
  if (desktop_.sin_port == 0 || type < 0 || width <= 0 || height <= 0) return;
  Json::Value event(Json::objectValue);
  event["msg"] = "reverse";
  event["type"] = type;
  // A wheel event's "x" is its notches: away from the user (button 4) is positive.
  event["x"] = type == 5 ? (button == 4 ? 1 : -1) : x;
  event["y"] = y;
  if (type == 2) {
    event["dx"] = x;
    event["dy"] = y;
  }
  event["seq"] = ++seq_;
  event["view_width"] = width;
  event["view_height"] = height;
  const std::string bytes = fake_receiver::frame(event);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&desktop_), sizeof desktop_);
}

}  // namespace ovra_receive

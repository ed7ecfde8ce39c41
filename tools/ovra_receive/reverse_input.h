// The receiver's end of the reverse-input channel: the sender's desktop registers on UDP port 8186, and the
// mouse in the window goes to it (its port 8192) as positions in the cast picture's own pixels.
#pragma once

#include <glib.h>
#include <netinet/in.h>

#include <string>

namespace ovra_receive {

class ReverseInput {
 public:
  static constexpr int kRegistrationPort = 8186;

  ReverseInput() = default;
  ~ReverseInput();
  ReverseInput(const ReverseInput&) = delete;
  ReverseInput& operator=(const ReverseInput&) = delete;

  // Binds the registration port; false with error() set.
  bool Open();
  const std::string& error() const { return error_; }
  // Registrations are taken from the casting sender's address only; empty: from nobody.
  void SetSender(const std::string& ip);
  // A pointer event at (x, y) of the picture, which is width x height: button 0 a move, 1 left, 3 right, 4/5 the
  // wheel (pressed only).
  void Send(int x, int y, int width, int height, int button, bool pressed);

 private:
  static gboolean OnDatagram(gint fd, GIOCondition condition, gpointer self);

  std::string error_;
  int fd_ = -1;
  guint watch_ = 0;
  std::string sender_;
  sockaddr_in desktop_{};  // sin_port 0 until the sender's desktop registers
  int seq_ = 0;
};

}  // namespace ovra_receive

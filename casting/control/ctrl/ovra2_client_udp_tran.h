/*
 * Declares a datagram transport that owns its socket and its read event, both made by open() and
 * released by close(), and optionally a loss simulator that send() asks whether to discard a
 * message.
 */
#pragma once
// UDP control transport: one message text per datagram, to and from the receiver's address only.

#include <netinet/in.h>

#include <cstddef>
#include <memory>

#include "casting/base/event_loop.h"
#include "casting/control/ctrl/ovra2_client_tran.h"
#include "casting/control/tran/util/loss_simulator.h"
#include "casting/control/tran/util/socket.h"

namespace ovra {

class Ovra2ClientUdpTran : public Ovra2ClientTran {
 public:
  static constexpr size_t kBufferSize = 1500;

  Ovra2ClientUdpTran(Ovra2ClientTranListener& listener, std::unique_ptr<LossSimulator> loss = nullptr)
      : listener_(listener), loss_(std::move(loss)) {}
  ~Ovra2ClientUdpTran() override;

  int open(const std::string& ip, int port) override;
  void close() override;
  int send(const char* data, size_t length) override;
  // Empty because receive() passes each datagram on whole, so there is no stream to reassemble.
  void onData(const char* data, size_t length) override {}

 private:
  void receive();

  // Held by reference, so the listener must outlive the transport.
  Ovra2ClientTranListener& listener_;
  std::unique_ptr<LossSimulator> loss_;
  char buffer_[kBufferSize] = {};
  std::unique_ptr<util::Socket> socket_;
  std::unique_ptr<LoopEvent> read_event_;
  sockaddr_in receiver_{};
};

}  // namespace ovra

#pragma once
// TCP control transport: a buffered connection on the loop, NUL-separated message texts.

#include <cstddef>

#include "casting/control/ctrl/ovra2_client_tran.h"

struct bufferevent;

namespace ovra {

class Ovra2ClientTcpTran : public Ovra2ClientTran {
 public:
  static constexpr size_t kBufferSize = 2048;
  static constexpr int kKeepaliveIdle = 5;       // seconds
  static constexpr int kKeepaliveInterval = 15;  // seconds

  explicit Ovra2ClientTcpTran(Ovra2ClientTranListener& listener) : listener_(listener) {}
  ~Ovra2ClientTcpTran() override;

  // Starts a non-blocking connect: 0 started, -1 failed.
  int open(const std::string& ip, int port) override;
  void close() override;
  int send(const char* data, size_t length) override;
  // Stream reassembly: every NUL-terminated text goes to the listener's parseMsg.
  void onData(const char* data, size_t length) override;

 private:
  static void onRead(bufferevent* bev, void* arg);
  static void onEvent(bufferevent* bev, short what, void* arg);
  void handleEvent(short what);
  void enableKeepalive();

  Ovra2ClientTranListener& listener_;
  bufferevent* bev_ = nullptr;
  char buffer_[kBufferSize] = {};
  size_t fill_ = 0;
  // Set when the buffer filled up without a NUL: the rest of that text is dropped up to its NUL,
  // so that the stream recovers at the next message.
  bool skipping_ = false;
};

}  // namespace ovra

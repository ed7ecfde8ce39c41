#pragma once
// The control connection's transport interface and what a transport reports to its session.

#include <cstddef>
#include <string>

namespace ovra {

// What a transport reports to its client session; called on the loop thread.
class Ovra2ClientTranListener {
 public:
  virtual void OnSocketConnected() = 0;
  virtual void OnSocketError() = 0;
  virtual void OnSocketClose() = 0;
  virtual void OnSocketTimeout() = 0;
  // One received message text (without its NUL).
  virtual void parseMsg(const std::string& text) = 0;
  virtual ~Ovra2ClientTranListener() = default;
  virtual void reserved() {}
};

// The control connection's transport: TCP stream or UDP datagrams.
class Ovra2ClientTran {
 public:
  virtual ~Ovra2ClientTran() = default;
  virtual int open(const std::string& ip, int port) { return 0; }
  virtual void close() {}
  virtual int send(const char* data, size_t length) = 0;
  virtual void onData(const char* data, size_t length) = 0;
};

}  // namespace ovra

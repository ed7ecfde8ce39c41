#pragma once

// A casting receiver's end of the reverse channel for tests: a UDP socket on a loopback address that
// sends datagrams to the PC's port 8192 and reads what comes back, every wait bounded.

#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

#include "casting/testing/loopback_socket.h"

class FakeReverseReceiver {
 public:
  // Bound to address (a loopback address) on a port of the system's choice.
  explicit FakeReverseReceiver(const char* address = "127.0.0.1");
  FakeReverseReceiver(const FakeReverseReceiver&) = delete;
  FakeReverseReceiver& operator=(const FakeReverseReceiver&) = delete;

  bool ok() const { return socket_.ok(); }
  unsigned short port() const { return socket_.port(); }
  // Sends bytes as they stand (no NUL added) to 127.0.0.1:8192.
  void send(const std::string& bytes);
  // The next datagram, or nothing within timeoutMs.
  std::optional<std::string> receive(int timeoutMs = 2000);
  // A datagram is waiting (checked without reading it).
  bool pending() const;
  // Sends a heartbeat for deviceId with a fresh sequence number, again every 200 ms up to 5 s, until its
  // answer arrives; what arrived before the answer is returned. The PC reads its socket in order, so
  // everything this receiver sent before has been handled once the answer is in.
  std::optional<std::vector<std::string>> sync(const std::string& deviceId);

 private:
  ovra::LoopbackSocket socket_;
  int seq_ = 100000;
};

// The datagram the PC would send: text, line feed and NUL.
std::string Datagram(const std::string& json);

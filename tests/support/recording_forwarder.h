#pragma once
// Test support for replays: a man in the middle on a loopback port that passes each connection on to
// a gateway and keeps what the client sent, for sending it again later; and a target that keeps the
// requests that reach it.
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net.h"

namespace testsupport {

class RecordingForwarder {
 public:
  RecordingForwarder(int listenPort, int gatewayPort);
  // What each ended connection's client sent, in the order they ended.
  std::vector<std::string> Recorded();
  // Waits up to 5 s for `count` connections to have ended.
  std::vector<std::string> WaitForRecorded(size_t count);

 private:
  void forward(int client);

  int gatewayPort_;
  std::mutex mu_;
  std::vector<std::string> recorded_;
  TargetServer server_;
};

// Keeps the first read of each connection and answers "done".
class RequestTarget {
 public:
  RequestTarget();
  int Port() const { return server_.Port(); }
  std::vector<std::string> Requests();

 private:
  std::mutex mu_;
  std::vector<std::string> requests_;
  TargetServer server_;
};

// What strell, switched to the next cipher, sent for one session through it to the gateway on
// `gatewayPort`: `request` to the RequestTarget on `targetPort`, answered with "done". Empty when the
// session did not go through.
std::string RecordSession(int gatewayPort, int targetPort, const std::string& request);

}  // namespace testsupport

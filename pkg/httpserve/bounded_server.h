#pragma once
// An HTTP server (cpp-httplib) within fixed bounds of time, size and connections, so a peer that
// sends nothing, too much or too slowly costs little and not for long.
#include <httplib.h>

#include <chrono>

namespace httpserve {

struct ServerLimits {
  // Connections served at once; more are answered 503 and closed on the accepting thread.
  size_t connections = 64;
  // A request has this long to arrive whole, from its first byte to the end of its body.
  std::chrono::milliseconds requestTime{5000};
  // Bytes read for one request at most: its line, its headers and its body. A body announced larger
  // is refused before it is read.
  size_t requestBytes = 16 * 1024;
  // Requests on one connection; 1 closes the connection after its answer.
  size_t requestsPerConnection = 1;
  // How long a kept connection may wait for its next request.
  std::chrono::milliseconds idleTime{5000};
  // How long one write of an answer may wait for the peer to take it.
  std::chrono::milliseconds writeTime{5000};
};

class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(ServerLimits limits = {});

  const ServerLimits& Limits() const { return limits_; }

 private:
  // Called by the library on the connection's thread (or, refused, on the accepting thread).
  bool process_and_close_socket(socket_t sock) override;

  const ServerLimits limits_;
};

}  // namespace httpserve

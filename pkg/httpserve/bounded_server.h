#pragma once
// An HTTP server (cpp-httplib) for pages any local program may poll, such as "/metrics": one
// request per connection, within fixed bounds of time, size and connections, so a peer that sends
// nothing, too much or too slowly costs little and not for long.
#include <httplib.h>

#include <atomic>
#include <chrono>

namespace httpserve {

class BoundedServer final : public httplib::Server {
 public:
  // A connection has this long to send its request and take the answer.
  static constexpr std::chrono::seconds kConnectionTime{5};
  // Bytes read from a connection at most: the request line, its headers and any body.
  static constexpr size_t kRequestBytes = 16 * 1024;
  // Connections served at once; more are closed unanswered.
  static constexpr int kConnections = 64;

  BoundedServer();

 private:
  // Called by the library on the connection's thread; answers one request and closes.
  bool process_and_close_socket(socket_t sock) override;

  std::atomic<int> active_{0};
};

}  // namespace httpserve

#pragma once
// Readiness of a socket another library owns and closes (c-ares's): waits that never take the socket
// over, so releasing the watch leaves it open for its owner.
#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <system_error>

#include <ares.h>

namespace util {

class SocketWatch {
 public:
  enum class Kind { Read, Write };
  using Handler = std::function<void(std::error_code)>;

  SocketWatch(asio::any_io_executor executor, ares_socket_t socket);
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Calls `handler` once the socket is ready for `kind`, or with operation_aborted after Release.
  void AsyncWait(Kind kind, Handler handler);
  // Ends the pending waits; the socket stays open.
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace util

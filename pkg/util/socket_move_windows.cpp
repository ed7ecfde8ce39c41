/*
 * Closes the socket and returns an error on every call, moving nothing.
 */
#include "pkg/util/socket_move.h"

namespace util {

const bool kSocketsMoveBetweenLoops = false;

Error MoveSocket(asio::ip::tcp::socket& socket, const asio::ip::tcp&, asio::io_context&) {
  std::error_code ec;
  socket.close(ec);
  return Error::New("move socket: not supported");
}

}  // namespace util

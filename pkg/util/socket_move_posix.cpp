/*
 * Moves a TCP socket to another io_context by releasing its descriptor and assigning it to a new
 * socket object there.
 */
#include "pkg/util/socket_move.h"

#include <unistd.h>

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

#include "pkg/util/tcp_conn.h"

namespace util {

const bool kSocketsMoveBetweenLoops = true;

Error MoveSocket(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol, asio::io_context& to) {
  if (&asio::query(socket.get_executor(), asio::execution::context) == &to) return {};
  std::error_code ec;
  const int fd = socket.release(ec);
  if (ec) {
    socket.close(ec);
    return Error::Format("move socket: %s", SystemErrorText(ec).c_str());
  }
  asio::ip::tcp::socket moved(to);
  // After release no object owns fd, so a failed assign has to close it here or it would leak.
  if (moved.assign(protocol, fd, ec); ec) {
    ::close(fd);
    return Error::Format("move socket: %s", SystemErrorText(ec).c_str());
  }
  socket = std::move(moved);
  return {};
}

}  // namespace util

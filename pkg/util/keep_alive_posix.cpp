#include "pkg/util/keep_alive.h"

#include <netinet/tcp.h>

namespace util {

namespace {

template <typename Socket>
void SetKeepAlive(Socket& socket) {
  std::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPIDLE>(kKeepAliveIdleSeconds), ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPINTVL>(kKeepAliveIntervalSeconds),
                    ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPCNT>(kKeepAliveProbes), ignored);
}

}  // namespace

void EnableKeepAlive(asio::ip::tcp::socket& socket) { SetKeepAlive(socket); }

void EnableKeepAlive(asio::ip::tcp::acceptor& listener) { SetKeepAlive(listener); }

}  // namespace util

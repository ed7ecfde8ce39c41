#include "pkg/util/keep_alive.h"

namespace util {
namespace {

// Windows 10 (1709 and later) takes the three as TCP-level options; MinGW's headers do not name them
// yet, so the Windows SDK's numbers (ws2ipdef.h) stand here.
constexpr int kTcpKeepIdle = 3;  // TCP_KEEPALIVE
constexpr int kTcpKeepCount = 16;
constexpr int kTcpKeepInterval = 17;

template <typename Socket>
void SetKeepAlive(Socket& socket) {
  std::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, kTcpKeepIdle>(kKeepAliveIdleSeconds), ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, kTcpKeepInterval>(kKeepAliveIntervalSeconds),
                    ignored);
  socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, kTcpKeepCount>(kKeepAliveProbes), ignored);
}

}  // namespace

void EnableKeepAlive(asio::ip::tcp::socket& socket) { SetKeepAlive(socket); }

// An accepted socket takes the listening socket's options, as on Linux.
void EnableKeepAlive(asio::ip::tcp::acceptor& listener) { SetKeepAlive(listener); }

}  // namespace util

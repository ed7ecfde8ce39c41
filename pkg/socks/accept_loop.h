#pragma once
// The accept loop the client's proxy and the gateway share: one coroutine per connection on a
// strand of its own, temporary failures skipped, and a closed listener waiting for live sessions.
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <functional>
#include <memory>

#include "pkg/util/logger.h"
#include "pkg/util/tcp_conn.h"

namespace socks {

using ConnHandler = std::function<asio::awaitable<void>(std::shared_ptr<util::TcpConn>)>;

asio::awaitable<util::Error> AcceptLoop(asio::ip::tcp::acceptor& listener, util::Logger& log, ConnHandler handle);

}  // namespace socks

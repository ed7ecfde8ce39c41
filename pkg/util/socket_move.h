#pragma once
// Handing an accepted socket to another event loop, so that a connection can be seated on a loop
// once it has arrived rather than before.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "pkg/util/error.h"

namespace util {

// False on Windows: a socket stays with the completion port it first used.
extern const bool kSocketsMoveBetweenLoops;

// Moves `socket` (of `protocol`) to `to`; nothing to do when it is there already. On an error the
// socket is closed.
Error MoveSocket(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol, asio::io_context& to);

}  // namespace util

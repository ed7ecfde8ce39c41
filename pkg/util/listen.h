#pragma once
#include <asio/ip/tcp.hpp>
#include <string>

#include "pkg/util/error.h"

namespace util {

// Opens a TCP listener on "host:port" (empty host: every address). Errors read
// "listen tcp ADDRESS: bind: address already in use" and the like.
Result<std::shared_ptr<asio::ip::tcp::acceptor>> Listen(asio::io_context& io, const std::string& address);

// True for accept failures that pass by themselves (descriptor or memory exhaustion, an aborted
// handshake): the accept loop goes on after them.
bool IsTemporaryAcceptError(const std::error_code& ec);

}  // namespace util

#pragma once
#include <asio/ip/tcp.hpp>
#include <string>

#include "pkg/util/error.h"

namespace util {

// Opens a TCP listener on "host:port" (empty host: every address). Errors read
// "listen tcp ADDRESS: bind: address already in use" and the like.
Result<std::shared_ptr<asio::ip::tcp::acceptor>> Listen(asio::io_context& io, const std::string& address);

// True for failures from running out of descriptors or kernel memory, which last until other
// connections end.
bool IsResourceExhaustion(const std::error_code& ec);

// True for accept failures that pass by themselves (descriptor or memory exhaustion, an aborted
// handshake): the accept loop goes on after them.
bool IsTemporaryAcceptError(const std::error_code& ec);

}  // namespace util

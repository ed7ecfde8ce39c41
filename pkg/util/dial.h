#pragma once
#include <asio/any_io_executor.hpp>
#include <memory>
#include <optional>
#include <string_view>

#include "pkg/util/tcp_conn.h"

namespace util {

// Splits "host:port" (host may be "[v6]" or empty). Fails with "address %s: missing port in address"
// and the like.
Error SplitHostPort(std::string_view address, std::string& host, std::string& port);

// A decimal port number 0..65535; nullopt for anything else.
std::optional<uint16_t> ParsePort(const std::string& port);

// Dials TCP to "host:port" on `executor` (the session's strand), trying each resolved address in
// turn; the whole attempt, name resolution included, is limited to `timeout`. Errors read
// "dial tcp ADDRESS: ..." as the rest of the client prints them.
asio::awaitable<Result<std::shared_ptr<TcpConn>>> DialTimeout(asio::any_io_executor executor, std::string address,
                                                              Clock::duration timeout);

}  // namespace util

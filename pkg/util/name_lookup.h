#pragma once
// Name lookups with a deadline: c-ares driven by the caller's executor, one channel per lookup, so a
// slow name holds up only its own lookup and a lookup past its deadline is cancelled outright.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <string>
#include <vector>

#include "pkg/util/conn.h"

namespace util {

// Overrides the name servers of every lookup ("127.0.0.1:5353,..."); tests point it at a server of
// their own.
inline constexpr const char* kNameServersVariable = "STRELL_NAME_SERVERS";

// The addresses of `host` (/etc/hosts first, then DNS), in c-ares' order; a numeric host is its own
// answer. Errors read "lookup HOST: ..."; past `deadline` the error wraps ErrDeadlineExceeded.
// Runs on `executor`, which must not run two of its handlers at once (a strand or one thread).
asio::awaitable<Result<std::vector<asio::ip::address>>> LookupHost(asio::any_io_executor executor, std::string host,
                                                                   Clock::time_point deadline);

}  // namespace util

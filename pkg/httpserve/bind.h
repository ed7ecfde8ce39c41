#pragma once
// Binding our HTTP servers (cpp-httplib) to a "host:port" address the way the programs' other
// listeners read it.
#include <httplib.h>

#include <asio/ip/tcp.hpp>

#include <string>

#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace httpserve {

// Binds `server` to `address` with a full listen backlog; the address bound. Errors read as
// util::Listen's ("listen tcp ADDRESS: bind: address already in use"). These servers have no
// authentication: an address other than loopback is served, but `service` ("control services",
// "metrics") is warned about once.
util::Result<asio::ip::tcp::endpoint> Bind(httplib::Server& server, const std::string& address, util::Logger& log,
                                           const std::string& service);

// "9100" and ":9100" as "127.0.0.1:9100": an address without a host stays on this machine.
std::string LoopbackByDefault(const std::string& address);

}  // namespace httpserve

#include "pkg/httpserve/bind.h"

#include <asio/io_context.hpp>
#include <memory>

#include "pkg/httpserve/socket_calls.h"
#include "pkg/util/listen.h"

namespace httpserve {
namespace {

// Opens `address` once to learn where to listen: the server library cannot take over a listening
// socket, and this gives the programs' usual "listen tcp ..." errors.
util::Result<asio::ip::tcp::endpoint> listenEndpoint(const std::string& address) {
  asio::io_context io;
  auto listener = util::Listen(io, address);
  if (listener.err) return {{}, listener.err};
  std::error_code ec;
  auto endpoint = listener.value->local_endpoint(ec);
  if (ec) return {{}, util::Error::Format("listen tcp %s: %s", address.c_str(), ec.message().c_str())};
  return {endpoint, {}};
}

bool isLoopback(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
  return address.is_loopback();
}

}  // namespace

util::Result<asio::ip::tcp::endpoint> Bind(httplib::Server& server, const std::string& address, util::Logger& log,
                                           const std::string& service) {
  auto listenFd = std::make_shared<socket_t>(sockets::kNoSocket);
  server.set_socket_options([listenFd](socket_t sock) {
    sockets::KeepAddressOurs(sock);
    *listenFd = sock;
  });
  auto endpoint = listenEndpoint(address);
  if (endpoint.err) return endpoint;
  if (!isLoopback(endpoint.value.address()))
    log.Warnf("%s on %s have no authentication and are reachable from other hosts", service.c_str(), address.c_str());
  if (!server.bind_to_port(endpoint.value.address().to_string(), endpoint.value.port()))
    return {{}, util::Error::Format("listen tcp %s: bind: failed", address.c_str())};
  // The library listens with a backlog of 5; a burst of connections would wait for SYN retries.
  sockets::ListenWithFullBacklog(*listenFd);
  return endpoint;
}

std::string LoopbackByDefault(const std::string& address) {
  bool bare = !address.empty() && address.find_first_not_of("0123456789") == std::string::npos;
  if (bare || address.starts_with(':')) return "127.0.0.1" + std::string(bare ? ":" : "") + address;
  return address;
}

}  // namespace httpserve

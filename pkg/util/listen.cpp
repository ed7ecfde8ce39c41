#include "pkg/util/listen.h"

#include "pkg/util/address_reuse.h"
#include "pkg/util/dial.h"
#include "pkg/util/tcp_conn.h"

namespace util {

Result<std::shared_ptr<asio::ip::tcp::acceptor>> Listen(asio::io_context& io, const std::string& address) {
  using R = Result<std::shared_ptr<asio::ip::tcp::acceptor>>;
  std::string host, port;
  if (Error err = SplitHostPort(address, host, port)) return R{nullptr, Error::Wrap(err, "listen tcp ")};
  asio::ip::tcp::endpoint ep;
  std::error_code ec;
  if (host.empty()) {
    ep = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), 0);
  } else {
    asio::ip::tcp::resolver resolver(io);
    auto results = resolver.resolve(host, port, asio::ip::resolver_base::numeric_service, ec);
    if (ec || results.empty())
      return R{nullptr, Error::New("listen tcp " + address + ": lookup " + host + ": " + SystemErrorText(ec))};
    // Prefer IPv4 for names such as localhost, as the dialling side does.
    ep = results.begin()->endpoint();
    for (const auto& r : results) {
      if (r.endpoint().address().is_v4()) {
        ep = r.endpoint();
        break;
      }
    }
  }
  auto portNumber = ParsePort(port);
  if (!portNumber) return R{nullptr, Error::New("listen tcp " + address + ": invalid port")};
  ep.port(*portNumber);

  auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(io);
  auto fail = [&](const char* step) {
    return R{nullptr, Error::New("listen tcp " + FormatEndpoint(ep) + ": " + step + ": " + SystemErrorText(ec))};
  };
  if (acceptor->open(ep.protocol(), ec); ec) return fail("socket");
  KeepListenAddressOurs(*acceptor);
  if (acceptor->bind(ep, ec); ec) return fail("bind");
  if (acceptor->listen(asio::socket_base::max_listen_connections, ec); ec) return fail("listen");
  return R{acceptor, {}};
}

bool IsResourceExhaustion(const std::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

bool IsTemporaryAcceptError(const std::error_code& ec) {
  return IsResourceExhaustion(ec) || ec == asio::error::connection_aborted || ec == asio::error::try_again;
}

}  // namespace util

#include "pkg/tun2socks/proxy.h"

#include <netinet/tcp.h>

#include <algorithm>

namespace tun2socks {

using ConnResult = util::Result<std::shared_ptr<util::TcpConn>>;

asio::awaitable<ConnResult> Proxy::DialContext(asio::any_io_executor, const Metadata&, util::Clock::duration) {
  co_return ConnResult{nullptr, util::Error::New("not supported")};
}

asio::awaitable<ConnResult> Socks5::DialContext(asio::any_io_executor executor, const Metadata& metadata,
                                                util::Clock::duration timeout) {
  auto limit = util::Clock::now() + timeout;
  auto [conn, err] = co_await util::DialTimeout(executor, addr_, timeout);
  if (err) co_return ConnResult{nullptr, util::Error::Format("connect to %s: %s", addr_.c_str(), err.c_str())};
  std::error_code ec;
  auto& sock = conn->Socket();
  sock.set_option(asio::socket_base::keep_alive(true), ec);
  int period = 60;
  if (!ec && (setsockopt(sock.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period) != 0 ||
              setsockopt(sock.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period) != 0))
    ec = std::error_code(errno, std::system_category());
  if (ec) {
    conn->Close();
    co_return ConnResult{nullptr, util::Error::Format("failed set keep alive %s: %s", addr_.c_str(),
                                                      util::SystemErrorText(ec).c_str())};
  }
  conn->SetReadDeadline(limit);  // the handshake shares the dial's time limit
  auto shake = co_await socks5::ClientHandshake(*conn, metadata.SerializeSocksAddr(), socks5::CmdConnect, std::nullopt);
  if (shake.err) {
    conn->Close();
    co_return ConnResult{nullptr, shake.err};
  }
  conn->SetReadDeadline(std::nullopt);
  co_return ConnResult{conn, {}};
}

util::Result<std::shared_ptr<Proxier>> parseProxy(const std::string& s) {
  auto sep = s.find("://");
  if (sep == std::string::npos) return {nullptr, util::Error::Format("parse %s: missing protocol scheme", s.c_str())};
  std::string scheme = s.substr(0, sep);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
  if (scheme != "socks5") return {nullptr, util::Error::Format("unsupported proxy scheme %s", scheme.c_str())};
  std::string rest = s.substr(sep + 3);
  std::string host = rest.substr(0, rest.find('/'));
  std::string addr = host.empty() ? rest : host;
  return {std::make_shared<Socks5>(addr), {}};
}

}  // namespace tun2socks

#include "pkg/socks/error_page.h"

namespace socks {

util::Error NewWebError(std::string msg, std::string html) {
  auto detail = std::make_shared<WebError>();
  detail->Html = std::move(html);
  detail->Msg = msg;
  return util::Error::WithDetail(std::move(msg), std::move(detail));
}

std::string ErrorPageResponse(const std::string& html) {
  return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

MemConn::MemConn(std::string initial) : buf_(std::move(initial)) {}

asio::awaitable<util::IoResult> MemConn::Read(std::span<uint8_t> out) {
  std::lock_guard l(mu_);
  if (buf_.empty()) co_return util::IoResult{0, util::ErrEOF};
  size_t n = std::min(out.size(), buf_.size());
  std::copy_n(buf_.begin(), n, out.begin());
  buf_.erase(0, n);
  co_return util::IoResult{n, {}};
}

asio::awaitable<util::IoResult> MemConn::Write(std::span<uint8_t> in) {
  std::lock_guard l(mu_);
  buf_.append(in.begin(), in.end());
  co_return util::IoResult{in.size(), {}};
}

std::optional<asio::ip::tcp::endpoint> MemConn::LocalAddr() const {
  return asio::ip::tcp::endpoint(asio::ip::make_address_v4("1.2.3.4"), 0);
}

std::optional<asio::ip::tcp::endpoint> MemConn::RemoteAddr() const {
  return asio::ip::tcp::endpoint(asio::ip::make_address_v4("4.3.2.1"), 0);
}

}  // namespace socks

#include "pkg/util/dial.h"

#include "pkg/util/asio_compat.h"
#include <asio/bind_cancellation_slot.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace util {

Error SplitHostPort(std::string_view address, std::string& host, std::string& port) {
  auto fail = [&](const char* why) { return Error::Format("address %.*s: %s", int(address.size()), address.data(), why); };
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view h = address.substr(0, colon);
  if (!h.empty() && h.front() == '[') {
    if (h.back() != ']') return fail("missing ']' in address");
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string_view::npos) {
    return fail("too many colons in address");
  }
  host.assign(h);
  port.assign(address.substr(colon + 1));
  return {};
}

namespace {

// Cancels whatever is bound to `signal` when the timer fires first.
struct Watchdog {
  asio::steady_timer timer;
  asio::cancellation_signal signal;
  bool fired = false;
  Watchdog(asio::any_io_executor ex, Clock::duration timeout) : timer(ex, timeout) {
    timer.async_wait([this](std::error_code ec) {
      if (ec) return;
      fired = true;
      signal.emit(asio::cancellation_type::terminal);
    });
  }
  ~Watchdog() { timer.cancel(); }
};

}  // namespace

asio::awaitable<Result<std::shared_ptr<TcpConn>>> DialTimeout(asio::any_io_executor executor, std::string address,
                                                              Clock::duration timeout) {
  auto fail = [&](const std::string& why) {
    return Result<std::shared_ptr<TcpConn>>{nullptr, Error::New("dial tcp " + address + ": " + why)};
  };
  std::string host, port;
  if (Error err = SplitHostPort(address, host, port)) co_return Result<std::shared_ptr<TcpConn>>{nullptr, Error::WrapText(err, "dial tcp " + err.Text())};
  if (host.empty()) host = "127.0.0.1";

  // The watchdog's timer handler touches only the watchdog; keep it alive past its cancellation.
  auto watchdog = std::make_shared<Watchdog>(executor, timeout);
  auto slot = [&] { return asio::bind_cancellation_slot(watchdog->signal.slot(), asio::as_tuple(asio::use_awaitable)); };

  asio::ip::tcp::resolver resolver(executor);
  auto [rec, results] = co_await resolver.async_resolve(host, port, asio::ip::resolver_base::numeric_service, slot());
  if (watchdog->fired) co_return fail("i/o timeout");
  if (rec) co_return fail("lookup " + host + ": " + SystemErrorText(rec));

  std::error_code last = asio::error::host_not_found;
  std::string lastTarget = address;
  for (const auto& entry : results) {
    asio::ip::tcp::socket socket(executor);
    auto [ec] = co_await socket.async_connect(entry.endpoint(), slot());
    if (watchdog->fired) co_return fail("i/o timeout");
    if (!ec) co_return Result<std::shared_ptr<TcpConn>>{std::make_shared<TcpConn>(std::move(socket)), {}};
    last = ec;
    lastTarget = FormatEndpoint(entry.endpoint());
  }
  co_return Result<std::shared_ptr<TcpConn>>{nullptr, Error::New("dial tcp " + lastTarget + ": connect: " + SystemErrorText(last))};
}

}  // namespace util

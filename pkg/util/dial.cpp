#include "pkg/util/dial.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include "pkg/util/asio_compat.h"
#include "pkg/util/name_lookup.h"

namespace util {

Error SplitHostPort(std::string_view address, std::string& host, std::string& port) {
  auto fail = [&](const char* why) {
    return Error::Format("address %.*s: %s", int(address.size()), address.data(), why);
  };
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

std::optional<uint16_t> ParsePort(const std::string& port) {
  char* end = nullptr;
  long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number < 0 || number > 65535) return std::nullopt;
  return static_cast<uint16_t>(number);
}

namespace {

// Cancels whatever is bound to `signal` when the deadline passes first. The timer's handler holds
// the watchdog weakly: a dial that ends as the timer fires must not leave it a dangling owner.
struct Watchdog : std::enable_shared_from_this<Watchdog> {
  asio::steady_timer timer;
  asio::cancellation_signal signal;
  bool fired = false;

  static std::shared_ptr<Watchdog> Start(asio::any_io_executor ex, Clock::time_point deadline) {
    auto dog = std::make_shared<Watchdog>(ex, deadline);
    dog->timer.async_wait([weak = dog->weak_from_this()](std::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->fired = true;
      self->signal.emit(asio::cancellation_type::terminal);
    });
    return dog;
  }
  Watchdog(asio::any_io_executor ex, Clock::time_point deadline) : timer(ex, deadline) {}
  ~Watchdog() { timer.cancel(); }
};

}  // namespace

asio::awaitable<Result<std::shared_ptr<TcpConn>>> DialTimeout(asio::any_io_executor executor, std::string address,
                                                              Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  auto fail = [&](const std::string& why) {
    return Result<std::shared_ptr<TcpConn>>{nullptr, Error::New("dial tcp " + address + ": " + why)};
  };
  std::string host, port;
  if (Error err = SplitHostPort(address, host, port))
    co_return Result<std::shared_ptr<TcpConn>>{nullptr, Error::WrapText(err, "dial tcp " + err.Text())};
  if (host.empty()) host = "127.0.0.1";
  auto portNumber = ParsePort(port);
  if (!portNumber) co_return fail("invalid port");

  auto looked = co_await LookupHost(executor, host, deadline);
  if (looked.err.Is(ErrDeadlineExceeded)) co_return fail("i/o timeout");
  if (looked.err) co_return fail(looked.err.Text());

  auto watchdog = Watchdog::Start(executor, deadline);
  std::error_code last = asio::error::host_not_found;
  std::string lastTarget = address;
  for (const auto& ip : looked.value) {
    asio::ip::tcp::endpoint endpoint(ip, *portNumber);
    asio::ip::tcp::socket socket(executor);
    auto [ec] = co_await socket.async_connect(
        endpoint, asio::bind_cancellation_slot(watchdog->signal.slot(), asio::as_tuple(asio::use_awaitable)));
    if (watchdog->fired) co_return fail("i/o timeout");
    if (!ec)
      co_return Result<std::shared_ptr<TcpConn>>{std::make_shared<TcpConn>(std::move(socket), std::nullopt, endpoint),
                                                 {}};
    last = ec;
    lastTarget = FormatEndpoint(endpoint);
  }
  co_return Result<std::shared_ptr<TcpConn>>{
      nullptr, Error::New("dial tcp " + lastTarget + ": connect: " + SystemErrorText(last))};
}

}  // namespace util

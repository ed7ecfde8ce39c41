#include "pkg/socks/accept_loop.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/util/asio_compat.h"
#include "pkg/util/listen.h"
#include "pkg/util/socket_move.h"

namespace socks {
namespace {

using namespace std::chrono_literals;

// Out of descriptors or memory, accept fails again at once until sessions end: wait instead of
// spinning, 50 ms at first and doubling up to 1 s, and log only the first failure of a burst.
class ExhaustionBackoff {
 public:
  // The wait before the next accept; `first` tells whether this failure starts a burst.
  util::Clock::duration Next(bool& first) {
    auto now = util::Clock::now();
    first = now - last_ > kBurstGap;
    wait_ = first ? kFirstWait : std::min<util::Clock::duration>(wait_ * 2, kLongestWait);
    last_ = now;
    return wait_;
  }

 private:
  static constexpr auto kFirstWait = 50ms, kLongestWait = 1000ms;
  static constexpr auto kBurstGap = 2 * kLongestWait;  // quiet this long: the burst is over
  util::Clock::time_point last_{};
  util::Clock::duration wait_{};
};

void CloseOnItsLoop(const std::shared_ptr<asio::ip::tcp::acceptor>& listener) {
  asio::post(listener->get_executor(), [listener] {
    std::error_code ec;
    listener->close(ec);
  });
}

}  // namespace

void ListenerSlot::Set(std::shared_ptr<asio::ip::tcp::acceptor> listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
  // A stop asked for between the readiness notice and here (SIGTERM at once) still stops it.
  if (closed_ && listener_) CloseOnItsLoop(listener_);
}

void ListenerSlot::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  if (listener_) CloseOnItsLoop(listener_);
}

asio::awaitable<util::Error> AcceptLoop(asio::ip::tcp::acceptor& listener, util::Runtime& runtime, util::Logger& log,
                                        ConnHandler handle) {
  auto live = std::make_shared<std::atomic<int64_t>>(0);
  std::string address;
  // A listener on one address is every accepted connection's local end; one on all addresses is not.
  std::optional<asio::ip::tcp::endpoint> local;
  asio::ip::tcp protocol = asio::ip::tcp::v4();
  {
    std::error_code ec;
    auto ep = listener.local_endpoint(ec);
    address = ec ? "<nil>" : util::FormatEndpoint(ep);
    if (!ec && !ep.address().is_unspecified()) local = ep;
    if (!ec) protocol = ep.protocol();
  }
  ExhaustionBackoff backoff;
  for (;;) {
    // Where sockets move between loops, a connection is accepted on the listener's loop and seated
    // once it is there, by the loops' sessions then; elsewhere it is seated in turn beforehand.
    std::shared_ptr<util::Runtime::Seat> seat;
    if (!util::kSocketsMoveBetweenLoops) seat = runtime.SeatInTurn();
    asio::ip::tcp::endpoint peer;
    asio::ip::tcp::socket socket(seat ? seat->Loop().get_executor() : listener.get_executor());
    auto [ec] = co_await listener.async_accept(socket, peer, asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      if (!seat) {
        seat = runtime.SeatArrived(listener.get_executor());
        if (util::Error err = util::MoveSocket(socket, protocol, seat->Loop())) {
          log.Warnf("accept tcp %s: %s", address.c_str(), err.c_str());  // the connection is dropped
          continue;
        }
      }
      live->fetch_add(1);
      auto conn = std::make_shared<util::TcpConn>(std::move(socket), local, peer);
      asio::co_spawn(seat->Loop(), handle(conn), [live, seat](std::exception_ptr) { live->fetch_sub(1); });
      continue;
    }
    if (util::IsResourceExhaustion(ec)) {
      bool first = false;
      asio::steady_timer wait(listener.get_executor(), backoff.Next(first));
      if (first)
        log.Warnf("temporary Accept() failure - %s",
                  ("accept tcp " + address + ": " + util::SystemErrorText(ec)).c_str());
      co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    if (util::IsTemporaryAcceptError(ec)) {
      co_await asio::post(listener.get_executor(), asio::use_awaitable);
      log.Warnf("temporary Accept() failure - %s",
                ("accept tcp " + address + ": " + util::SystemErrorText(ec)).c_str());
      continue;
    }
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !listener.is_open()) {
      // The listener was closed: let the sessions finish first.
      asio::steady_timer wait(listener.get_executor());
      while (live->load() > 0) {
        wait.expires_after(std::chrono::milliseconds(10));
        co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
      }
      log.Infof("TCP: closing %s", address.c_str());
      co_return util::Error();
    }
    co_return util::Error::Format("listener.Accept() error - %s",
                                  ("accept tcp " + address + ": " + util::SystemErrorText(ec)).c_str());
  }
}

}  // namespace socks

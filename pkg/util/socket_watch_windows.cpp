// Winsock has no readiness wait that leaves a socket free of the completion port, so the watch
// looks with a zero-time select at short intervals. Only name lookups use it: a few milliseconds on
// an answer that takes a network round trip.
#include "pkg/util/socket_watch.h"

#include <winsock2.h>

#include <asio/steady_timer.hpp>
#include <chrono>
#include <vector>

namespace util {
namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(5);

bool ready(ares_socket_t socket, SocketWatch::Kind kind) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval now{0, 0};
  const bool read = kind == SocketWatch::Kind::Read;
  // A failed connect shows as an exception; c-ares learns of it by trying the socket.
  fd_set failed = set;
  return ::select(0, read ? &set : nullptr, read ? nullptr : &set, &failed, &now) > 0;
}

}  // namespace

struct SocketWatch::State {
  State(asio::any_io_executor executor, ares_socket_t socket) : executor(executor), socket(socket) {}
  asio::any_io_executor executor;
  ares_socket_t socket;
  std::vector<std::weak_ptr<asio::steady_timer>> timers;
  std::shared_ptr<bool> released = std::make_shared<bool>(false);
};

SocketWatch::SocketWatch(asio::any_io_executor executor, ares_socket_t socket)
    : state_(std::make_unique<State>(executor, socket)) {}

SocketWatch::~SocketWatch() { Release(); }

void SocketWatch::AsyncWait(Kind kind, Handler handler) {
  auto timer = std::make_shared<asio::steady_timer>(state_->executor);
  std::erase_if(state_->timers, [](const auto& t) { return t.expired(); });
  state_->timers.push_back(timer);
  struct Look {
    std::shared_ptr<asio::steady_timer> timer;
    std::shared_ptr<bool> released;
    ares_socket_t socket;
    Kind kind;
    Handler handler;
    void operator()(std::error_code ec) {
      if (!ec && *released) ec = asio::error::operation_aborted;
      if (ec || ready(socket, kind)) return handler(ec);
      auto t = timer;
      t->expires_after(kLookInterval);
      t->async_wait(std::move(*this));
    }
  };
  Look look{timer, state_->released, state_->socket, kind, std::move(handler)};
  timer->expires_after(std::chrono::milliseconds(0));
  timer->async_wait(std::move(look));
}

void SocketWatch::Release() {
  *state_->released = true;
  for (auto& weak : state_->timers) {
    if (auto timer = weak.lock()) timer->cancel();
  }
  state_->timers.clear();
}

}  // namespace util

// Waits through the reactor on the descriptor itself.
#include "pkg/util/socket_watch.h"

#include <asio/posix/stream_descriptor.hpp>

namespace util {

struct SocketWatch::State {
  State(asio::any_io_executor executor, int fd) : descriptor(executor, fd) {}
  asio::posix::stream_descriptor descriptor;
};

SocketWatch::SocketWatch(asio::any_io_executor executor, ares_socket_t socket)
    : state_(std::make_unique<State>(executor, socket)) {}

// A stream_descriptor closes what it still holds when destroyed, so the socket is given back
// first.
SocketWatch::~SocketWatch() { Release(); }

void SocketWatch::AsyncWait(Kind kind, Handler handler) {
  state_->descriptor.async_wait(
      kind == Kind::Read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write,
      std::move(handler));
}

void SocketWatch::Release() {
  // release ends pending waits with operation_aborted and leaves the socket open; the check lets
  // the destructor follow an explicit Release.
  if (state_->descriptor.is_open()) state_->descriptor.release();
}

}  // namespace util

#pragma once
// The accept loop the client's proxy and the gateway share: one coroutine per connection, pinned to
// the loop the runtime seats it on; temporary failures skipped, and a closed listener waiting for
// live sessions.
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "pkg/util/logger.h"
#include "pkg/util/runtime.h"
#include "pkg/util/tcp_conn.h"

namespace socks {

using ConnHandler = std::function<asio::awaitable<void>(std::shared_ptr<util::TcpConn>)>;

// Keeps a program's listener so that another thread can close it; the close runs on the listener's
// own executor, where the accept loop may be using it.
class ListenerSlot {
 public:
  void Set(std::shared_ptr<asio::ip::tcp::acceptor> listener);
  void Close();

 private:
  std::mutex mu_;
  std::shared_ptr<asio::ip::tcp::acceptor> listener_;
  bool closed_ = false;  // a close that came before the listener is kept for it
};

asio::awaitable<util::Error> AcceptLoop(asio::ip::tcp::acceptor& listener, util::Runtime& runtime, util::Logger& log,
                                        ConnHandler handle);

}  // namespace socks

#pragma once
// The client's local SOCKS5 proxy: every accepted connection becomes one tunnel session to the
// gateway.
#include <asio/ip/tcp.hpp>
#include <memory>

#include "pkg/socks/accept_loop.h"
#include "pkg/socks/local_config.h"
#include "pkg/socks/session.h"
#include "pkg/util/runtime.h"
#include "pkg/util/tcp_conn.h"

namespace socks {

class Local : public std::enable_shared_from_this<Local> {
 public:
  Local(std::shared_ptr<LocalConfig> conf, util::Runtime& runtime);

  // Listens on `addr` (always TCP) and serves until the accept loop ends; blocks the caller.
  util::Error ListenAndServe(const std::string& network, const std::string& addr);
  asio::awaitable<util::Error> Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener);
  util::Logger& Logger() { return *log_; }
  const std::shared_ptr<LocalConfig>& Config() const { return conf_; }
  // Closes the listener; Serve then waits for live sessions and returns.
  void Close();

 private:
  asio::awaitable<void> serveConn(std::shared_ptr<util::TcpConn> conn);

  std::shared_ptr<LocalConfig> conf_;
  util::Runtime& runtime_;
  std::shared_ptr<util::Logger> log_;
  ListenerSlot listener_;
};

// Returns a proxy for the configuration, giving it a "[socks5] " logger when it has none.
std::shared_ptr<Local> NewLocal(std::shared_ptr<LocalConfig> conf, util::Runtime& runtime);

class LocalSession : public baseSession {
 public:
  explicit LocalSession(std::shared_ptr<Local> local) : local_(std::move(local)) { log = local_->Config()->Logger(); }

  // One session on an accepted connection: dial the gateway, handshake, relay, record.
  asio::awaitable<void> Handle(std::shared_ptr<util::TcpConn> conn);
  // Handshake and relay over the open gateway connection.
  asio::awaitable<void> Join(std::shared_ptr<util::TcpConn> dst);

 private:
  asio::awaitable<util::Error> readReplies();

  std::shared_ptr<Local> local_;
  bool targetRefused_ = false;  // the gateway answered the request with a failure
};

}  // namespace socks

#pragma once
// The client's local SOCKS5 proxy: every accepted connection becomes one tunnel session to the
// gateway.
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <optional>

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
  // `listening`, when given, is called once the address is bound.
  util::Error ListenAndServe(const std::string& network, const std::string& addr,
                             const std::function<void()>& listening = {});
  asio::awaitable<util::Error> Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener);
  util::Logger& Logger() { return *log_; }
  const std::shared_ptr<LocalConfig>& Config() const { return conf_; }
  // Closes the listener; Serve then waits for live sessions and returns.
  void Close();
  // One session for a connection captured in global mode and handed over in-process: as if its
  // application had asked the listener for a CONNECT to `destination`, with the same record,
  // counters and half-close; a refused request closes `app`. Runs on the caller's executor.
  asio::awaitable<void> ServeCaptured(std::shared_ptr<util::Conn> app, asio::ip::tcp::endpoint destination);

 private:
  asio::awaitable<void> serveConn(std::shared_ptr<util::TcpConn> conn);
  // Counts a session in flight around `run`, and contains its faults.
  asio::awaitable<void> counted(std::function<asio::awaitable<void>()> run);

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

  // One session on an accepted connection: dial the gateway, handshake, relay, record. With
  // `captured`, the application speaks no SOCKS5: the session sends the greeting and a CONNECT to
  // that destination itself, keeps the gateway's answers from the application, and relays only
  // once the request is granted.
  asio::awaitable<void> Handle(std::shared_ptr<util::Conn> conn, std::optional<asio::ip::tcp::endpoint> captured = {});
  // Handshake and relay over the open gateway connection.
  asio::awaitable<void> Join(std::shared_ptr<util::TcpConn> dst);

 private:
  asio::awaitable<util::Error> readReplies();

  std::shared_ptr<Local> local_;
  std::optional<asio::ip::tcp::endpoint> captured_;
  bool targetRefused_ = false;
  util::Clock::time_point
      handshakeStarted_{};  // when the gateway's dial began  // the gateway answered the request with a failure
};

}  // namespace socks

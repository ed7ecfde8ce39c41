#pragma once
// The gateway's end of the tunnel: accepts tunnel connections, identifies and authenticates each
// client, carries out its SOCKS5 request and relays the traffic. The embedding program supplies
// the policies.
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "pkg/socks/accept_loop.h"
#include "pkg/socks/client_registry.h"
#include "pkg/socks/error_page.h"
#include "pkg/socks/outcomes.h"
#include "pkg/socks/relay.h"
#include "pkg/socks/session.h"
#include "pkg/util/runtime.h"
#include "pkg/util/tcp_conn.h"

namespace socks {

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // ErrAuthFailed rejects the client; any other error is kept on the request and answered later.
  virtual util::Error Authenticate(Request& request) = 0;
};

struct Resolved {
  Context ctx;
  std::vector<uint8_t> ip;
  util::Error err;
};

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  virtual asio::awaitable<Resolved> Resolve(Context ctx, std::string name) = 0;
};

class AddressRewriter {
 public:
  virtual ~AddressRewriter() = default;
  virtual std::pair<Context, AddrSpec> Rewrite(Context ctx, const Request& request) = 0;
};

class RuleSet {
 public:
  virtual ~RuleSet() = default;
  virtual std::pair<Context, bool> Allow(Context ctx, const Request& request) = 0;
};

class Finisher {
 public:
  virtual ~Finisher() = default;
  // False ends the finish without a session record.
  virtual bool Handle(const Request& request) = 0;
};

// Slows token guessing down: asked before a client's token is checked, told how each check ended.
// Called from many sessions at once.
class LoginThrottle {
 public:
  virtual ~LoginThrottle() = default;
  // False while `source` must wait before its next login is heard.
  virtual bool Admit(const asio::ip::address& source) = 0;
  virtual void Failed(const asio::ip::address& source) = 0;
  virtual void Succeeded(const asio::ip::address& source) = 0;
};

// The gateway's counters; called from many sessions at once. A refused token is told through
// IncAuthFailed, every other refusal through IncRefused.
class State {
 public:
  virtual ~State() = default;
  virtual void IncInflightConn(uint64_t n) = 0;
  virtual void DecInflightConn(uint64_t n) = 0;
  virtual void IncInflightAccept(uint64_t n) = 0;
  virtual void DecInflightAccept(uint64_t n) = 0;
  virtual void IncErr(uint64_t n) = 0;
  virtual void IncAuthFailed(uint64_t n) = 0;
  virtual void IncPanic(uint64_t n) = 0;
  virtual void IncBytesIn(uint64_t n) = 0;
  virtual void IncBytesOut(uint64_t n) = 0;
  virtual void IncRefused(Refusal) {}
  virtual void IncHandshakeFailed(HandshakeFailure) {}
  virtual void IncProxyRefused(ProxyRefusal) {}
  // A tunnel connection from accept to close, and from accept to its token accepted.
  virtual void ObserveSession(util::Clock::duration) {}
  virtual void ObserveHandshake(util::Clock::duration) {}
};

using DialFunc = std::function<asio::awaitable<util::Result<std::shared_ptr<util::Conn>>>(
    Context ctx, std::string network, std::string address)>;

struct ServerConfig {
  std::vector<std::shared_ptr<Authenticator>> AuthMethods;
  std::shared_ptr<NameResolver> Resolver;
  bool NextCipher = false;
  CipherSettings Keys;
  std::shared_ptr<util::Logger> Logger;
  std::string ListenAddr;
  std::vector<std::shared_ptr<Finisher>> FinishMethods;
  std::shared_ptr<AddressRewriter> Rewriter;
  std::function<util::Error(const util::Error&)> ErrWrap;
  std::shared_ptr<socks::State> State;
  std::shared_ptr<RuleSet> Rules;
  DialFunc Dial;                            // default: TCP with a 2-second limit
  std::shared_ptr<LoginThrottle> Throttle;  // optional
  // Set: every connection opens with a PROXY protocol header, sent only by a peer this accepts (the
  // balancer); the client it names then stands for the connection in records and the throttle.
  std::function<bool(const asio::ip::address&)> ProxyFrom;
  // A half-closed session in which nothing moves for this long is ended.
  util::Clock::duration IdleTimeout = std::chrono::minutes(5);

  // Each forwards to State when one is set.
  void IncInflightConn(uint64_t n) const {
    if (State) State->IncInflightConn(n);
  }
  void DecInflightConn(uint64_t n) const {
    if (State) State->DecInflightConn(n);
  }
  void IncInflightAccept(uint64_t n) const {
    if (State) State->IncInflightAccept(n);
  }
  void DecInflightAccept(uint64_t n) const {
    if (State) State->DecInflightAccept(n);
  }
  void IncErr(uint64_t n) const {
    if (State) State->IncErr(n);
  }
  void IncAuthFailed(uint64_t n) const {
    if (State) State->IncAuthFailed(n);
  }
  void IncPanic(uint64_t n) const {
    if (State) State->IncPanic(n);
  }
  void IncBytesIn(uint64_t n) const {
    if (State) State->IncBytesIn(n);
  }
  void IncBytesOut(uint64_t n) const {
    if (State) State->IncBytesOut(n);
  }
  void IncRefused(Refusal reason) const {
    if (State) State->IncRefused(reason);
  }
  void IncHandshakeFailed(HandshakeFailure reason) const {
    if (State) State->IncHandshakeFailed(reason);
  }
  void ObserveSession(util::Clock::duration d) const {
    if (State) State->ObserveSession(d);
  }
  void ObserveHandshake(util::Clock::duration d) const {
    if (State) State->ObserveHandshake(d);
  }
  void IncProxyRefused(ProxyRefusal reason) const {
    if (State) State->IncProxyRefused(reason);
  }
};

class Server;

class ServerSession : public baseSession {
 public:
  ServerSession(Server& server);
  std::shared_ptr<cipher::Block> Cipher() override;
  // Offers the request to each finisher in order, then writes the record unless one said stop.
  void Finish(const std::vector<std::shared_ptr<Finisher>>& finishers);

  Request req;
  Server& server;
};

class Server {
 public:
  Server(std::shared_ptr<ServerConfig> config, util::Runtime& runtime);

  // Listens on `address` and serves until the accept loop ends; `listening`, when given, is called
  // once the address is bound.
  util::Error ListenAndServe(const std::string& network, const std::string& address,
                             const std::function<void()>& listening = {});
  asio::awaitable<util::Error> Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener);
  asio::awaitable<void> ServeConn(std::shared_ptr<util::TcpConn> conn);
  util::Error InitCipher(std::string name = "", std::string key = "");
  void RegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token);
  void UnRegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token);
  // Closes the listener; Serve then waits for live connections and returns.
  void Close();

  const ServerConfig& Config() const { return *config_; }
  std::shared_ptr<cipher::Block> FallbackCipher() const;
  // Number of accounts with clients online (for tests and diagnostics).
  size_t AccountCount() const;

 private:
  friend class ServerSession;
  asio::awaitable<util::Error> handle(ServerSession& session, std::shared_ptr<util::TcpConn> conn);
  // Takes the balancer's PROXY protocol header and makes its client the connection's peer.
  asio::awaitable<util::Error> takeProxyHeader(util::TcpConn& conn);
  asio::awaitable<util::Error> handleRequest(ServerSession& session);
  // `allowed`: the rule set's verdict on the request.
  asio::awaitable<util::Error> handleConnect(ServerSession& session, Context ctx, bool allowed);
  asio::awaitable<util::Error> sendError(ServerSession& session, const util::Error& err, uint8_t rep);
  asio::awaitable<util::Error> relay(ServerSession& session, std::shared_ptr<util::Conn> target);

  std::shared_ptr<ServerConfig> config_;
  util::Runtime& runtime_;
  ClientRegistry clients_;
  std::shared_ptr<cipher::Block> cipher_;
  mutable std::shared_mutex lock_;
  ListenerSlot listener_;
};

// The gateway's relay between the tunnel and the target: each end of stream is passed on while the
// other direction goes on (within `idle` of quiet); a failed direction ends both at once.
asio::awaitable<socks::Stats> join(std::shared_ptr<Conn> src, std::shared_ptr<Conn> dst, RelayTallies tallies = {},
                                   util::Clock::duration idle = std::chrono::minutes(5));

}  // namespace socks

#include "pkg/socks/server.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "pkg/socks/accept_loop.h"
#include "pkg/socks/error_page.h"
#include "pkg/socks/errors.h"
#include "pkg/socks/proxy_header.h"
#include "pkg/socks/relay.h"
#include "pkg/socks/wrapped_conn.h"
#include "pkg/util/dial.h"
#include "pkg/util/keep_alive.h"
#include "pkg/util/listen.h"
#include "pkg/util/stack_trace.h"

namespace socks {

using namespace std::chrono_literals;
using util::Error;

namespace {

constexpr auto kHandshakeTimeout = 5s;
constexpr auto kDialTimeout = 2s;
constexpr auto kJoinDrain = 100ms;

enum Rep : uint8_t {
  kSucceeded = 0,
  kRuleFailure = 2,
  kNetworkUnreachable = 3,
  kHostUnreachable = 4,
  kConnectionRefused = 5,
  kCommandNotSupported = 7,
};

enum Command : uint8_t { kConnect = 1, kBind = 2, kAssociate = 3 };

asio::awaitable<util::Result<std::shared_ptr<util::Conn>>> defaultDial(Context, std::string, std::string address) {
  auto dialed = co_await util::DialTimeout(co_await asio::this_coro::executor, address, kDialTimeout);
  co_return util::Result<std::shared_ptr<util::Conn>>{dialed.value, dialed.err};
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Keeps a client registered for its lifetime, so the entry goes also when the handling throws.
class Registration {
 public:
  Registration(Server& server, std::shared_ptr<ClientV1> client, std::string token)
      : server_(server), client_(std::move(client)), token_(std::move(token)) {
    server_.RegisterClient(client_, token_);
  }
  ~Registration() { server_.UnRegisterClient(client_, token_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  Server& server_;
  std::shared_ptr<ClientV1> client_;
  std::string token_;
};

}  // namespace

ServerSession::ServerSession(Server& s) : server(s) { log = s.config_->Logger; }

std::shared_ptr<cipher::Block> ServerSession::Cipher() {
  auto own = baseSession::Cipher();
  return own ? own : server.FallbackCipher();
}

void ServerSession::Finish(const std::vector<std::shared_ptr<Finisher>>& finishers) {
  if (lconn) {  // the request exists once the tunnel connection is wrapped
    for (const auto& f : finishers) {
      if (!f->Handle(req)) return;
    }
  }
  baseSession::Finish();
}

Server::Server(std::shared_ptr<ServerConfig> config, util::Runtime& runtime)
    : config_(std::move(config)), runtime_(runtime) {
  if (!config_->Logger) config_->Logger = util::NewDefaultLogger();
  if (!config_->Dial) config_->Dial = defaultDial;
}

util::Error Server::InitCipher(std::string name, std::string key) {
  if (name.empty()) name = "simple";
  if (key.empty()) key = config_->Keys.TableKey;
  auto opened = cipher::Open(name, key);
  if (opened.err) return opened.err;
  std::unique_lock l(lock_);
  cipher_ = opened.value;
  return {};
}

std::shared_ptr<cipher::Block> Server::FallbackCipher() const {
  std::shared_lock l(lock_);
  return cipher_;
}

size_t Server::AccountCount() const { return clients_.AccountCount(); }

util::Error Server::ListenAndServe(const std::string&, const std::string& address,
                                   const std::function<void()>& listening) {
  auto listener = util::Listen(runtime_.Context(), address);
  if (listener.err) return util::Error::Wrap(listener.err, "tunnel listener: ");
  config_->Logger->Infof("Embeded socks5 server start at address [%s]", address.c_str());
  if (listening) listening();
  listener_.Set(listener.value);
  return asio::co_spawn(runtime_.Context(), Serve(listener.value), asio::use_future).get();
}

void Server::Close() { listener_.Close(); }

asio::awaitable<util::Error> Server::Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener) {
  // A client that vanished without a reset must not hold its session: its connection inherits keep-alive.
  util::EnableKeepAlive(*listener);
  co_return co_await AcceptLoop(*listener, runtime_, *config_->Logger,
                                [this](std::shared_ptr<util::TcpConn> conn) { return ServeConn(conn); });
}

asio::awaitable<void> Server::ServeConn(std::shared_ptr<util::TcpConn> conn) {
  config_->IncInflightConn(1);
  const util::Clock::time_point started = util::Clock::now();
  std::string panic, trace;
  try {
    ServerSession session(*this);
    session.err = co_await handle(session, conn);
    if (session.err) config_->IncErr(1);
    session.Finish(config_->FinishMethods);
  } catch (const std::exception& e) {
    panic = e.what();
    trace = util::StackTrace();
  } catch (...) {
    panic = "unknown exception";
    trace = util::StackTrace();
  }
  if (!panic.empty()) {
    config_->Logger->Errorf("Server.ServeConn %s %s ", panic.c_str(), trace.c_str());
    config_->IncPanic(1);
  }
  conn->Close();
  config_->ObserveSession(util::Clock::now() - started);
  config_->DecInflightConn(1);
}

asio::awaitable<util::Error> Server::takeProxyHeader(util::TcpConn& conn) {
  auto peer = conn.RemoteAddr();
  if (!peer || !config_->ProxyFrom(peer->address())) {
    config_->IncProxyRefused(ProxyRefusal::UntrustedPeer);
    co_return util::Error::Format("proxy protocol: %s may not send a header",
                                  peer ? peer->address().to_string().c_str() : "<nil>");
  }
  auto header = co_await ReadProxyHeader(conn, kHandshakeTimeout);
  if (header.err) {
    const HandshakeFailure kind = ClassifyHandshakeError(header.err);
    config_->IncProxyRefused(kind == HandshakeFailure::Timeout  ? ProxyRefusal::Timeout
                             : kind == HandshakeFailure::Closed ? ProxyRefusal::Closed
                                                                : ProxyRefusal::Malformed);
    co_return header.err;
  }
  if (header.value) conn.SetRemoteAddr(*header.value);
  co_return util::Error();
}

asio::awaitable<util::Error> Server::handle(ServerSession& s, std::shared_ptr<util::TcpConn> conn) {
  const util::Clock::time_point accepted = util::Clock::now();
  if (config_->ProxyFrom) {
    if (util::Error e = co_await takeProxyHeader(*conn)) co_return e;
  }
  if (util::Error e = s.NextCipher(conn, config_->Keys)) co_return e;
  s.lconn = std::make_shared<CipherConn>(conn, [&s] { return s.Cipher(); });
  conn->SetReadDeadline(util::After(kHandshakeTimeout));
  s.req = s.protoc.NewRequest(*s.lconn);
  s.req.session = &s;

  auto handshakeFailed = [this](const util::Error& e) { config_->IncHandshakeFailed(ClassifyHandshakeError(e)); };
  auto client = co_await s.protoc.NewClient(s);
  if (client.err) {
    handshakeFailed(client.err);
    co_return util::Error::Wrap(client.err, "socks: new client - ");
  }
  s.req.Client = client.value;
  const std::string token = client.value->Token;

  if (util::Error e = co_await s.protoc.Version(*s.lconn)) {
    handshakeFailed(e);
    co_return util::Error::Wrap(e, "socks: check version - ");
  }
  if (util::Error e = co_await s.protoc.NoSocks5Auth(s)) {
    handshakeFailed(e);
    co_return util::Error::Wrap(e, "socks: send NoSocks5Auth - ");
  }

  if (util::Error e = co_await s.protoc.ParseRequestHeader(*s.lconn, s.req)) {
    // A request that makes no sense is refused; one that never fully came is a failed handshake.
    if (HandshakeFailure kind = ClassifyHandshakeError(e); kind == HandshakeFailure::Malformed)
      config_->IncRefused(Refusal::BadRequest);
    else
      config_->IncHandshakeFailed(kind);
    util::Error reason = util::Error::Wrap(e, "socks: parse request header - ");
    co_return co_await s.protoc.SendReplyAuthFailed(*s.lconn, reason);
  }

  std::optional<asio::ip::address> source;
  if (auto remote = conn->RemoteAddr()) source = remote->address();
  if (config_->Throttle && source && !config_->Throttle->Admit(*source)) {
    config_->IncRefused(Refusal::Throttled);
    co_return co_await s.protoc.SendReplyAuthFailed(
        *s.lconn, util::Error::Wrap(ErrLoginThrottled, "socks: SendReplyAuthFailed - "));
  }
  for (const auto& auth : config_->AuthMethods) {
    util::Error verdict = auth->Authenticate(s.req);
    if (!verdict) continue;
    if (verdict.Is(ErrAuthFailed)) {
      config_->IncAuthFailed(1);
      if (config_->Throttle && source) config_->Throttle->Failed(*source);
      util::Error reason = util::Error::Wrap(verdict, "socks: SendReplyAuthFailed - ");
      co_return co_await s.protoc.SendReplyAuthFailed(*s.lconn, reason);
    }
    s.req.Err = verdict;
  }

  if (config_->Throttle && source) config_->Throttle->Succeeded(*source);
  if (util::Error e = co_await s.protoc.SendReplyAuthSucc(*s.lconn)) co_return e;
  config_->ObserveHandshake(util::Clock::now() - accepted);
  util::Error handled;
  {
    Registration registered(*this, client.value, token);
    conn->SetReadDeadline(std::nullopt);
    handled = co_await handleRequest(s);
  }
  if (handled) co_return util::Error::Wrap(handled, "socks: handleRequest ");
  co_return util::Error();
}

asio::awaitable<util::Error> Server::sendError(ServerSession& s, const util::Error& err, uint8_t rep) {
  if (auto page = err.As<WebError>()) {
    if (page->Html.empty()) co_return err;  // nothing to show: the error itself ends the session
    AddrSpec bound;
    bound.IP = {1, 2, 3, 4};
    if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kSucceeded, bound)) co_return e;
    co_return co_await relay(s, std::make_shared<MemConn>(ErrorPageResponse(page->Html)));
  }
  co_return co_await s.protoc.SendReply(*s.lconn, rep, std::nullopt);
}

asio::awaitable<util::Error> Server::handleRequest(ServerSession& s) {
  Request& req = s.req;
  if (req.Err) {
    if (util::Error e = co_await sendError(s, req.Err, kRuleFailure)) {
      if (e == req.Err) co_return e;
      co_return util::Error::Wrap(e, "failed to send reply: ");
    }
    co_return util::Error::Wrap(req.Err, "failed to check rules: ");
  }

  Context ctx = req.Ctx;
  if (!req.DestAddr.FQDN.empty() && config_->Resolver) {
    Resolved resolved = co_await config_->Resolver->Resolve(ctx, req.DestAddr.FQDN);
    if (resolved.err) {
      config_->IncRefused(Refusal::LookupFailed);
      if (util::Error e = co_await sendError(s, resolved.err, kHostUnreachable); e && !(e == resolved.err))
        co_return util::Error::Wrap(e, "Failed to send reply: ");
      co_return util::Error::Wrap(resolved.err, "failed to resolve destination '%s': ", req.DestAddr.FQDN.c_str());
    }
    ctx = std::move(resolved.ctx);
    req.DestAddr.IP = std::move(resolved.ip);
  }

  req.realDestAddr = req.DestAddr;
  if (config_->Rewriter) std::tie(ctx, req.realDestAddr) = config_->Rewriter->Rewrite(ctx, req);

  auto allowed = [&] {
    if (!config_->Rules) return true;
    auto [next, ok] = config_->Rules->Allow(ctx, req);
    ctx = std::move(next);
    return ok;
  };

  switch (req.command) {
    case kConnect: {
      bool ok = allowed();  // before the call: the verdict may update ctx
      co_return co_await handleConnect(s, ctx, ok);
    }
    case kBind:
    case kAssociate: {
      bool ok = allowed();
      config_->IncRefused(ok ? Refusal::BadRequest : Refusal::DeniedDestination);
      if (util::Error e = co_await s.protoc.SendReply(*s.lconn, ok ? kCommandNotSupported : kRuleFailure, std::nullopt))
        co_return util::Error::Wrap(e, "Failed to send reply: ");
      if (ok) co_return util::Error();
      co_return util::Error::Format(
          req.command == kBind ? "Bind to %s blocked by rules" : "Associate to %s blocked by rules",
          req.DestAddr.String().c_str());
    }
    default:
      config_->IncRefused(Refusal::BadRequest);
      if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kCommandNotSupported, std::nullopt))
        co_return util::Error::Wrap(e, "failed to send reply: ");
      co_return util::Error::Format("unsupported command: %d", req.command);
  }
}

asio::awaitable<util::Error> Server::handleConnect(ServerSession& s, Context ctx, bool allowed) {
  Request& req = s.req;
  if (!allowed) {
    config_->IncRefused(Refusal::DeniedDestination);
    if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kRuleFailure, std::nullopt))
      co_return util::Error::Wrap(e, "Failed to send reply: ");
    co_return util::Error::Format("Connect to %s blocked by rules", req.DestAddr.String().c_str());
  }

  auto dialed = co_await config_->Dial(ctx, "tcp", req.realDestAddr.Address());
  if (dialed.err) {
    config_->IncRefused(Refusal::DialFailed);
    const std::string& text = dialed.err.Text();
    uint8_t rep = contains(text, "refused")                  ? kConnectionRefused
                  : contains(text, "network is unreachable") ? kNetworkUnreachable
                                                             : kHostUnreachable;
    util::Error err = config_->ErrWrap ? config_->ErrWrap(dialed.err) : dialed.err;
    if (util::Error e = co_await sendError(s, err, rep); e && !(e == err))
      co_return util::Error::Wrap(e, "Failed to send reply: ");
    co_return util::Error::Wrap(err, "Connect to %s failed: ", req.DestAddr.String().c_str());
  }

  auto target = dialed.value;
  if (auto local = target->LocalAddr()) req.bindAddr = AddrSpec::FromEndpoint(*local);
  if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kSucceeded, req.bindAddr)) {
    target->Close();
    co_return util::Error::Wrap(e, "Failed to send reply: ");
  }
  co_return co_await relay(s, target);
}

asio::awaitable<util::Error> Server::relay(ServerSession& s, std::shared_ptr<util::Conn> target) {
  if (config_->NextCipher) {
    if (util::Error e = s.NextCipher(s.lconn->rawConn(), config_->Keys)) {
      target->Close();
      co_return util::Error::Wrap(e, "socks: next cipher - ");
    }
  }
  s.rconn = std::make_shared<PlainConn>(target);
  // Counted as they flow, so the figures move during long transfers.
  RelayTallies tallies{[this](size_t n) { config_->IncBytesIn(n); }, [this](size_t n) { config_->IncBytesOut(n); }};
  s.stats = std::make_shared<socks::Stats>(co_await join(s.lconn, s.rconn, std::move(tallies), config_->IdleTimeout));
  target->Close();
  co_return util::Error();
}

void Server::RegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  config_->IncInflightAccept(1);
  clients_.Register(client, token);
}

void Server::UnRegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  config_->DecInflightAccept(1);
  clients_.UnRegister(client, token);
}

asio::awaitable<socks::Stats> join(std::shared_ptr<Conn> src, std::shared_ptr<Conn> dst, RelayTallies tallies,
                                   util::Clock::duration idle) {
  socks::Stats stats;
  stats.StartTime = std::chrono::system_clock::now();
  auto started = util::Clock::now();
  RelayResult r = co_await Relay(*src, *dst, {kJoinDrain, true, idle}, {}, std::move(tallies));
  auto record = [](const util::IoResult& flow, int64_t& bytes, util::Error& failure) {
    bytes = static_cast<int64_t>(flow.n);
    if (util::Error e = unexpectedNetErr(flow.err)) failure = util::Error::Wrap(e, "socks: join connect - ");
  };
  record(r.forward, stats.InBytes, stats.InErr);
  record(r.backward, stats.OutBytes, stats.OutErr);
  stats.AllTime = std::chrono::duration_cast<std::chrono::seconds>(util::Clock::now() - started).count();
  co_return stats;
}

}  // namespace socks

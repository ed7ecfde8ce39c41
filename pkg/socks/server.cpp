#include "pkg/socks/server.h"

#include <execinfo.h>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "pkg/socks/accept_loop.h"
#include "pkg/socks/errors.h"
#include "pkg/socks/wrapped_conn.h"
#include "pkg/util/dial.h"
#include "pkg/util/keep_alive.h"
#include "pkg/util/listen.h"

namespace socks {

using namespace std::chrono_literals;
using asio::experimental::awaitable_operators::operator&&;
using util::Error;

namespace {

constexpr auto kHandshakeTimeout = 5s;
constexpr auto kDialTimeout = 2s;
constexpr size_t kMaxFreedIds = 100;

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

std::string stackTrace() {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; symbols && i < n; ++i) out += std::string(symbols[i]) + "\n";
  free(symbols);
  return out;
}

}  // namespace

util::Error NewWebError(std::string msg, std::string html) {
  auto detail = std::make_shared<WebError>();
  detail->Html = std::move(html);
  detail->Msg = msg;
  return util::Error::WithDetail(std::move(msg), std::move(detail));
}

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

Server::Server(std::shared_ptr<ServerConfig> config, util::Runtime& runtime) : config_(std::move(config)), runtime_(runtime) {
  if (!config_->Logger) config_->Logger = util::NewDefaultLogger();
  if (!config_->Dial) config_->Dial = defaultDial;
}

util::Error Server::InitCipher(std::string name, std::string key) {
  if (name.empty()) name = "simple";
  if (key.empty()) key = GetCipherSettings().TableKey;
  auto opened = cipher::Open(name, key);
  if (opened.err) return opened.err;
  std::unique_lock l(lock);
  cipher_ = opened.value;
  return {};
}

std::shared_ptr<cipher::Block> Server::FallbackCipher() const {
  std::shared_lock l(lock);
  return cipher_;
}

size_t Server::AccountCount() const {
  std::shared_lock l(lock);
  return accounts.size();
}

util::Error Server::ListenAndServe(const std::string&, const std::string& address) {
  auto listener = util::Listen(runtime_.Context(), address);
  if (listener.err) return listener.err;
  config_->Logger->Infof("Embeded socks5 server start at address [%s]", address.c_str());
  listener_.Set(listener.value);
  return asio::co_spawn(runtime_.Context(), Serve(listener.value), asio::use_future).get();
}

void Server::Close() { listener_.Close(); }

asio::awaitable<util::Error> Server::Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener) {
  co_return co_await AcceptLoop(*listener, *config_->Logger,
                                [this](std::shared_ptr<util::TcpConn> conn) { return ServeConn(conn); });
}

asio::awaitable<void> Server::ServeConn(std::shared_ptr<util::TcpConn> conn) {
  util::EnableKeepAlive(conn->Socket());  // a client that vanished without a reset must not hold its session
  config_->IncInflightConn(1);
  std::string panic, trace;
  try {
    ServerSession session(*this);
    session.err = co_await handle(session, conn);
    if (session.err) config_->IncErr(1);
    session.Finish(config_->FinishMethods);
  } catch (const std::exception& e) {
    panic = e.what();
    trace = stackTrace();
  } catch (...) {
    panic = "unknown exception";
    trace = stackTrace();
  }
  if (!panic.empty()) {
    config_->Logger->Errorf("Server.ServeConn %s %s ", panic.c_str(), trace.c_str());
    config_->IncPainc(1);
  }
  conn->Close();
  config_->DecInflightConn(1);
}

asio::awaitable<util::Error> Server::handle(ServerSession& s, std::shared_ptr<util::TcpConn> conn) {
  if (util::Error e = s.NextCipher(conn)) co_return e;
  s.lconn = std::make_shared<CipherConn>(conn, [&s] { return s.Cipher(); });
  conn->SetReadDeadline(util::After(kHandshakeTimeout));
  s.req = s.protoc.NewRequet(*s.lconn);
  s.req.session = &s;

  auto client = co_await s.protoc.NewClient(s);
  if (client.err) co_return util::Error::Wrap(client.err, "socks: new client - %s", client.err.c_str());
  s.req.Client = client.value;
  const std::string token = client.value->Token;

  if (util::Error e = co_await s.protoc.Version(*s.lconn)) co_return util::Error::Wrap(e, "socks: check version - %s", e.c_str());
  if (util::Error e = co_await s.protoc.NoSocks5Auth(s)) co_return util::Error::Wrap(e, "socks: send NoSocks5Auth - %s", e.c_str());

  if (util::Error e = co_await s.protoc.ParseRequestHeader(*s.lconn, s.req)) {
    util::Error reason = util::Error::Wrap(e, "socks: parse request header - %s", e.c_str());
    co_return co_await s.protoc.SendReplyAuthFailed(*s.lconn, reason);
  }

  for (const auto& auth : config_->AuthMethods) {
    util::Error verdict = auth->Authenticate(s.req);
    if (!verdict) continue;
    if (verdict.Is(ErrAuthFaild)) {
      config_->IncAuthFailed(1);
      util::Error reason = util::Error::Wrap(verdict, "socks: SendReplyAuthFailed - %s", verdict.c_str());
      co_return co_await s.protoc.SendReplyAuthFailed(*s.lconn, reason);
    }
    s.req.Err = verdict;
  }

  if (util::Error e = co_await s.protoc.SendReplyAuthSucc(*s.lconn)) co_return e;
  RegisterClient(client.value, token);
  conn->SetReadDeadline(std::nullopt);
  util::Error handled = co_await handleRequest(s);
  UnRegisterClient(client.value, token);
  if (handled) co_return util::Error::Wrap(handled, "socks: handleRequest %s", handled.c_str());
  co_return util::Error();
}

asio::awaitable<util::Error> Server::sendError(ServerSession& s, const util::Error& err, uint8_t rep) {
  if (auto page = err.As<WebError>()) {
    if (page->Html.empty()) co_return err;  // nothing to show: the error itself ends the session
    std::string response = "HTTP/1.1 500 Internal Server util::Error\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Content-Length: " + std::to_string(page->Html.size()) + "\r\nConnection: close\r\n\r\n" +
                           page->Html;
    AddrSpec bound;
    bound.IP = {1, 2, 3, 4};
    if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kSucceeded, bound)) co_return e;
    co_await relay(s, std::make_shared<MemConn>(std::move(response)));
    co_return util::Error();
  }
  co_return co_await s.protoc.SendReply(*s.lconn, rep, std::nullopt);
}

asio::awaitable<util::Error> Server::handleRequest(ServerSession& s) {
  Request& req = s.req;
  if (req.Err) {
    if (util::Error e = co_await sendError(s, req.Err, kRuleFailure)) {
      if (e == req.Err) co_return e;
      co_return util::Error::Wrap(e, "failed to send reply: %s", e.c_str());
    }
    co_return util::Error::Wrap(req.Err, "failed to check rules: %s", req.Err.c_str());
  }

  Context ctx = req.Ctx;
  if (!req.DestAddr.FQDN.empty() && config_->Resolver) {
    Resolved resolved = co_await config_->Resolver->Resolve(ctx, req.DestAddr.FQDN);
    if (resolved.err) {
      if (util::Error e = co_await sendError(s, resolved.err, kHostUnreachable); e && !(e == resolved.err))
        co_return util::Error::Wrap(e, "Failed to send reply: %s", e.c_str());
      co_return util::Error::Wrap(resolved.err, "failed to resolve destination '%s': %s", req.DestAddr.FQDN.c_str(),
                            resolved.err.c_str());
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
      if (util::Error e = co_await s.protoc.SendReply(*s.lconn, ok ? kCommandNotSupported : kRuleFailure, std::nullopt))
        co_return util::Error::Wrap(e, "Failed to send reply: %s", e.c_str());
      if (ok) co_return util::Error();
      co_return util::Error::Format(req.command == kBind ? "Bind to %s blocked by rules" : "Associate to %s blocked by rules",
                              req.DestAddr.String().c_str());
    }
    default:
      if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kCommandNotSupported, std::nullopt))
        co_return util::Error::Wrap(e, "failed to send reply: %s", e.c_str());
      co_return util::Error::Format("unsupported command: %d", req.command);
  }
}

asio::awaitable<util::Error> Server::handleConnect(ServerSession& s, Context ctx, bool allowed) {
  Request& req = s.req;
  if (!allowed) {
    if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kRuleFailure, std::nullopt))
      co_return util::Error::Wrap(e, "Failed to send reply: %s", e.c_str());
    co_return util::Error::Format("Connect to %s blocked by rules", req.DestAddr.String().c_str());
  }

  auto dialed = co_await config_->Dial(ctx, "tcp", req.realDestAddr.Address());
  if (dialed.err) {
    const std::string& text = dialed.err.Text();
    uint8_t rep = contains(text, "refused") ? kConnectionRefused
                  : contains(text, "network is unreachable") ? kNetworkUnreachable
                                                             : kHostUnreachable;
    util::Error err = config_->ErrWrap ? config_->ErrWrap(dialed.err) : dialed.err;
    if (util::Error e = co_await sendError(s, err, rep); e && !(e == err))
      co_return util::Error::Wrap(e, "Failed to send reply: %s", e.c_str());
    co_return util::Error::Wrap(err, "Connect to %s failed: %s", req.DestAddr.String().c_str(), err.c_str());
  }

  auto target = dialed.value;
  if (auto local = target->LocalAddr()) req.bindAddr = AddrSpec::FromEndpoint(*local);
  if (util::Error e = co_await s.protoc.SendReply(*s.lconn, kSucceeded, req.bindAddr)) {
    target->Close();
    co_return util::Error::Wrap(e, "Failed to send reply: %s", e.c_str());
  }
  co_await relay(s, target);
  co_return util::Error();
}

asio::awaitable<void> Server::relay(ServerSession& s, std::shared_ptr<util::Conn> target) {
  if (config_->NextCipher) {
    if (util::Error e = s.NextCipher(s.lconn->rawConn())) {
      s.err = e;
      target->Close();
      co_return;
    }
  }
  s.rconn = std::make_shared<PlainConn>(target);
  s.stats = std::make_shared<socks::Stats>(co_await join(s.lconn, s.rconn));
  config_->IncBytesIn(static_cast<uint64_t>(s.stats->InBytes));
  config_->IncBytesOut(static_cast<uint64_t>(s.stats->OutBytes));
  target->Close();
}

void Server::RegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  config_->IncInflightAccept(1);
  std::unique_lock l(lock);
  Account& account = accounts[token];
  account.Token = token;
  if (!account.idQueue.empty()) {
    client->id = account.idQueue.front();
    account.idQueue.pop_front();
  } else {
    client->id = ++account.idOffset;
  }
  account.clients[client->id] = client;
}

void Server::UnRegisterClient(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  config_->DecInflightAccept(1);
  std::unique_lock l(lock);
  auto it = accounts.find(token);
  if (it == accounts.end()) return;
  Account& account = it->second;
  account.clients.erase(client->id);
  if (account.idQueue.size() < kMaxFreedIds) account.idQueue.push_back(client->id);
  if (account.clients.empty()) accounts.erase(it);
}

asio::awaitable<socks::Stats> join(std::shared_ptr<Conn> src, std::shared_ptr<Conn> dst) {
  auto stats = std::make_shared<socks::Stats>();
  stats->StartTime = std::chrono::system_clock::now();
  auto started = util::Clock::now();
  auto direction = [](std::shared_ptr<Conn> from, std::shared_ptr<Conn> to, std::shared_ptr<Conn> other,
                      int64_t& bytes, util::Error& failure) -> asio::awaitable<void> {
    auto r = co_await copyBuffer(*to, *from);
    bytes = static_cast<int64_t>(r.n);
    if (util::Error e = unexceptedNetErr(r.err)) failure = util::Error::Wrap(e, "socks: join connect - %s", e.c_str());
    to->SetReadDeadline(util::After(100ms));
    from->Close();
    other->Close();
  };
  co_await (direction(src, dst, dst, stats->InBytes, stats->InErr) &&
            direction(dst, src, src, stats->OutBytes, stats->OutErr));
  stats->AllTime = std::chrono::duration_cast<std::chrono::seconds>(util::Clock::now() - started).count();
  co_return *stats;
}

MemConn::MemConn(std::string initial) : buf_(std::move(initial)) {}

asio::awaitable<util::IoResult> MemConn::Read(std::span<uint8_t> out) {
  std::lock_guard l(mu_);
  if (buf_.empty()) co_return util::IoResult{0, util::ErrEOF};
  size_t n = std::min(out.size(), buf_.size());
  std::copy_n(buf_.begin(), n, out.begin());
  buf_.erase(0, n);
  co_return util::IoResult{n, {}};
}

asio::awaitable<util::IoResult> MemConn::Write(std::span<uint8_t> in) {
  std::lock_guard l(mu_);
  buf_.append(in.begin(), in.end());
  co_return util::IoResult{in.size(), {}};
}

std::optional<asio::ip::tcp::endpoint> MemConn::LocalAddr() const {
  return asio::ip::tcp::endpoint(asio::ip::make_address_v4("1.2.3.4"), 0);
}

std::optional<asio::ip::tcp::endpoint> MemConn::RemoteAddr() const {
  return asio::ip::tcp::endpoint(asio::ip::make_address_v4("4.3.2.1"), 0);
}

}  // namespace socks

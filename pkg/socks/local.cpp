#include "pkg/socks/local.h"

#include <array>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "pkg/socks/accept_loop.h"
#include "pkg/socks/counters.h"
#include "pkg/socks/errors.h"
#include "pkg/socks/relay.h"
#include "pkg/socks/wrapped_conn.h"
#include "pkg/util/dial.h"
#include "pkg/util/listen.h"
#include "pkg/util/random.h"

namespace socks {

using namespace std::chrono_literals;
using util::Error;

namespace {
constexpr auto kDialTimeout = 1s;
constexpr auto kHandshakeTimeout = 5s;
constexpr auto kReleaseDelay = 50ms;

// Why the gateway's answers did not lead to a relayed session.
ClientFailure failureOf(const util::Error& err, bool targetRefused) {
  if (targetRefused) return ClientFailure::TargetRefused;
  if (!err.Is(ErrRefusedByGateway)) return ClientFailure::HandshakeFailed;
  // The gateway's reason names the error it refused a token with.
  return err.Text().find(ErrAuthFailed.Text()) != std::string::npos ? ClientFailure::RefusedToken
                                                                    : ClientFailure::RefusedRequest;
}
}  // namespace

Local::Local(std::shared_ptr<LocalConfig> conf, util::Runtime& runtime)
    : conf_(std::move(conf)), runtime_(runtime), log_(conf_->Logger()) {}

std::shared_ptr<Local> NewLocal(std::shared_ptr<LocalConfig> conf, util::Runtime& runtime) {
  if (!conf->Logger()) conf->SetLogger(util::NewDefaultLogger("[socks5] "));
  return std::make_shared<Local>(std::move(conf), runtime);
}

util::Error Local::ListenAndServe(const std::string&, const std::string& addr, const std::function<void()>& listening) {
  auto listener = util::Listen(runtime_.Context(), addr);
  if (listener.err) return util::Error::Wrap(listener.err, "SOCKS5 listener: ");
  log_->Infof("local listen addr %s", addr.c_str());
  log_->Infof("remote listen addr %s", conf_->RAddr.c_str());
  if (listening) listening();
  listener_.Set(listener.value);
  auto done = asio::co_spawn(runtime_.Context(), Serve(listener.value), asio::use_future);
  util::Error err = done.get();
  std::error_code ec;
  listener.value->close(ec);
  return err;
}

void Local::Close() { listener_.Close(); }

asio::awaitable<util::Error> Local::Serve(std::shared_ptr<asio::ip::tcp::acceptor> listener) {
  co_return co_await AcceptLoop(
      *listener, runtime_, *log_,
      [self = shared_from_this()](std::shared_ptr<util::TcpConn> conn) { return self->serveConn(conn); });
}

asio::awaitable<void> Local::counted(std::function<asio::awaitable<void>()> run) {
  ProxyCounters& counters = *conf_->Counters;
  counters.sessionsInFlight.fetch_add(1, std::memory_order_relaxed);
  const util::Clock::time_point started = util::Clock::now();
  std::string failure;
  try {
    co_await run();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (!failure.empty()) log_->Errorf("local.ServeConn: %s", failure.c_str());
  counters.sessionSeconds.Observe(util::Clock::now() - started);
  counters.sessionsInFlight.fetch_sub(1, std::memory_order_relaxed);
  counters.sessionsServed.fetch_add(1, std::memory_order_relaxed);
}

asio::awaitable<void> Local::serveConn(std::shared_ptr<util::TcpConn> conn) {
  co_await counted(
      [&]() -> asio::awaitable<void> { co_await std::make_shared<LocalSession>(shared_from_this())->Handle(conn); });
  conn->Close();
}

asio::awaitable<void> Local::ServeCaptured(std::shared_ptr<util::Conn> app, asio::ip::tcp::endpoint destination) {
  co_await counted([&]() -> asio::awaitable<void> {
    co_await std::make_shared<LocalSession>(shared_from_this())->Handle(app, destination);
  });
  app->Close();
}

asio::awaitable<void> LocalSession::Handle(std::shared_ptr<util::Conn> conn,
                                           std::optional<asio::ip::tcp::endpoint> captured) {
  captured_ = captured;
  lconn = std::make_shared<PlainConn>(conn);
  handshakeStarted_ = util::Clock::now();
  auto dialed = co_await util::DialTimeout(co_await asio::this_coro::executor, local_->Config()->RAddr, kDialTimeout);
  if (dialed.err) {
    local_->Config()->Counters->Failed(ClientFailure::GatewayUnreachable);
    log->Errorf("net.DialTimeout %s", dialed.err.c_str());
    co_return;
  }
  co_await Join(dialed.value);
  Finish();
  dialed.value->Close();
}

asio::awaitable<void> LocalSession::Join(std::shared_ptr<util::TcpConn> dst) {
  util::Clock::time_point started;
  auto finishTime = [&] {
    if (stats) stats->AllTime = std::chrono::duration_cast<std::chrono::seconds>(util::Clock::now() - started).count();
  };
  ProxyCounters& counters = *local_->Config()->Counters;
  if (util::Error e = NextCipher(dst, local_->Config()->Keys)) {
    err = util::Error::Wrap(e, "socks: next cipher - ");
    counters.Failed(ClientFailure::HandshakeFailed);
    co_return;
  }
  rconn = std::make_shared<CipherConn>(dst, [this] { return Cipher(); });
  dst->SetReadDeadline(util::After(kHandshakeTimeout));

  uint8_t logId[16];
  util::RandomBytes(logId);
  auto [openid, token] = local_->Config()->Credentials();
  authInfo = std::make_shared<AuthInfo>(AuthInfo{token, 1, openid, HexText(logId)});
  stats = std::make_shared<socks::Stats>();
  stats->StartTime = std::chrono::system_clock::now();
  started = util::Clock::now();

  if (util::Error e = co_await protoc.SendAuth(*rconn, 1, token, openid, logId)) {
    err = util::Error::Wrap(e, "socks: send auth - ");
    counters.Failed(ClientFailure::HandshakeFailed);
    finishTime();
    co_return;
  }
  // Bytes are counted as they flow, so the figures move during long transfers.
  RelayTallies tallies{[&counters](size_t n) { counters.bytesIn.fetch_add(n, std::memory_order_relaxed); },
                       [&counters](size_t n) { counters.bytesOut.fetch_add(n, std::memory_order_relaxed); }};
  // TCP's half-close is carried through the tunnel both ways; an error ends both directions at once.
  DrainRule rule{kReleaseDelay, false, local_->Config()->IdleTimeout};
  RelayResult r;
  size_t requestBytes = 0;  // the greeting and request a captured connection's session sends for it
  if (captured_) {
    // The application has no SOCKS5 of its own: the session asks for its destination, and its
    // bytes go to the gateway only once the request is granted (and the cipher switched).
    std::vector<uint8_t> request = protocolV5::EncodeConnect(AddrSpec::FromEndpoint(*captured_));
    requestBytes = request.size();
    // (No co_await inside a conditional expression: GCC mishandles its temporaries there.)
    util::IoResult sent = co_await rconn->Write(request);
    if (sent.err)
      r.before = util::Error::Wrap(sent.err, "socks: send request - ");
    else
      r.before = co_await readReplies();
    if (!r.before) {
      counters.bytesIn.fetch_add(requestBytes, std::memory_order_relaxed);
      dst->SetReadDeadline(std::nullopt);
      r = co_await Relay(*lconn, *rconn, rule, {}, std::move(tallies));
    }
  } else {
    // Upstream starts at once: the application's greeting and request reach the gateway through it.
    r = co_await Relay(
        *lconn, *rconn, rule, [this] { return readReplies(); }, std::move(tallies));
  }
  stats->InBytes = static_cast<int64_t>(r.forward.n + (r.before ? 0 : requestBytes));
  if (util::Error e = unexpectedNetErr(r.forward.err))
    stats->InErr = util::Error::Wrap(e, "socks: copy lconn buffer - ");
  if (r.before) {
    err = r.before;
    counters.Failed(failureOf(r.before, targetRefused_));
  }
  stats->OutBytes = static_cast<int64_t>(r.backward.n);
  if (util::Error e = unexpectedNetErr(r.backward.err))
    stats->OutErr = util::Error::Wrap(e, "socks: copy rconn buffer - ");
  finishTime();
}

asio::awaitable<util::Error> LocalSession::readReplies() {
  Request req = protoc.NewRequest(*rconn);
  req.session = this;
  for (;;) {
    std::array<uint8_t, 2> method{};
    auto r = co_await util::ReadFull(*rconn, method);
    if (!r.err && !captured_) r = co_await lconn->Write(method);
    if (r.err) co_return util::Error::Wrap(r.err, "socks: skip std auth - ");

    if (util::Error e = co_await protoc.AuthCheck(*rconn)) {
      util::Error wrapped = util::Error::Wrap(e, "socks: check marun auth - ");
      if (local_->Config()->Exit) {
        log->Errorf("%s", wrapped.c_str());
        if (local_->Config()->OnAuthRejected) local_->Config()->OnAuthRejected(*log);
      }
      co_return wrapped;
    }
    if (util::Error e = co_await protoc.ParseRequestHeader(*rconn, req))
      co_return util::Error::Wrap(e, "socks: pasrse request header - ");
    if (req.command == 0 && local_->Config()->NextCipher) {
      if (util::Error e = NextCipher(rconn->rawConn(), local_->Config()->Keys))
        co_return util::Error::Wrap(e, "socks: next cipher - ");
    }
    targetRefused_ = req.command != 0;
    // A captured connection's application is told nothing: a refusal closes its connection.
    if (!captured_) {
      if (util::Error e = co_await WriteTo(req, *lconn)) co_return util::Error::Wrap(e, "socks: req WriteTo - ");
    }
    if (req.command == 0) {
      local_->Config()->Counters->handshakeSeconds.Observe(util::Clock::now() - handshakeStarted_);
      co_return util::Error();
    }
  }
}

}  // namespace socks

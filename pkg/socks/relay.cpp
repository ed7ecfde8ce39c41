#include "pkg/socks/relay.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/allocpool/allocator.h"

namespace socks {
namespace {

using asio::experimental::awaitable_operators::operator&&;

// Chunks copied before the pump lets the loop's other sessions run: reads and writes that find
// the socket ready complete without leaving the coroutine.
constexpr int kChunksPerTurn = 16;

struct Copied {
  util::IoResult io;
  bool readFailed = false;  // the error, if any, came from reading the source
};

// `idle`, when set, is armed as the source's read deadline before every wait (a half-closed
// session must keep moving).
asio::awaitable<Copied> copy(util::Conn& dst, util::Conn& src, const Tally& tally,
                             const std::optional<util::Clock::duration>* idle = nullptr) {
  size_t written = 0;
  for (int chunks = 1;; ++chunks) {
    if (idle && *idle) src.SetReadDeadline(util::After(**idle));
    if (util::Error err = co_await src.WaitReadable()) co_return Copied{{written, err}, true};
    allocpool::Buffer buf = allocpool::Get(kRelayChunk);
    util::IoResult r = co_await src.Read(buf);
    util::IoResult w;
    if (r.n > 0) w = co_await dst.Write(std::span(buf.data(), r.n));
    allocpool::Put(std::move(buf));
    written += w.n;
    if (tally && w.n > 0) tally(w.n);
    if (w.err) co_return Copied{{written, w.err}, false};
    if (r.err) co_return Copied{{written, r.err.Is(util::ErrEOF) ? util::Error() : r.err}, true};
    if (chunks % kChunksPerTurn == 0) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
}

// A source whose bytes could not be read or opened (a reset, a failed seal, a refused salt) is
// reset, so its peer learns that the stream broke, not that it ended. Deadlines and closes are how
// one direction stops the other.
void abortBroken(util::Conn& src, const Copied& c) {
  if (c.readFailed && c.io.err && !c.io.err.Is(util::ErrClosed) && !c.io.err.Is(util::ErrDeadlineExceeded)) src.Abort();
}

}  // namespace

asio::awaitable<util::IoResult> copyBuffer(util::Conn& dst, util::Conn& src, const Tally& tally) {
  co_return (co_await copy(dst, src, tally)).io;
}

asio::awaitable<RelayResult> Relay(util::Conn& a, util::Conn& b, DrainRule rule, RelayStep beforeBackward,
                                   RelayTallies tallies) {
  RelayResult result;
  bool forwardEnded = false, backwardEnded = false;
  // Armed on the still-open direction once the other has passed its end on.
  std::optional<util::Clock::duration> forwardIdle, backwardIdle;
  auto drain = [&](util::Conn& otherReads) {
    otherReads.SetReadDeadline(util::After(rule.grace));
    if (rule.closeBoth) {
      a.Close();
      b.Close();
    }
  };
  // A direction from `src` to `dst` has ended with `c`; the other direction reads `otherSrc`.
  auto ended = [&](util::Conn& src, util::Conn& dst, const Copied& c, util::Conn& otherSrc, bool otherEnded,
                   std::optional<util::Clock::duration>& otherIdle) {
    abortBroken(src, c);
    if (!rule.halfCloseIdle || c.io.err) {
      // A deadline here is the idle limit or another direction's drain: the session is over.
      drain(otherSrc);
      return;
    }
    dst.CloseWrite();
    if (!otherEnded) {
      otherIdle = rule.halfCloseIdle;
      otherSrc.SetReadDeadline(util::After(*rule.halfCloseIdle));
    }
  };
  auto forward = [&]() -> asio::awaitable<void> {
    Copied c = co_await copy(b, a, tallies.forward, &forwardIdle);
    result.forward = c.io;
    forwardEnded = true;
    ended(a, b, c, b, backwardEnded, backwardIdle);
  };
  auto backward = [&]() -> asio::awaitable<void> {
    if (beforeBackward) {
      result.before = co_await beforeBackward();
      // The forward direction's drain or idle deadline may already be set: it must stay.
      if (!result.before && !forwardEnded) b.SetReadDeadline(std::nullopt);
    }
    Copied c;
    if (!result.before) c = co_await copy(a, b, tallies.backward, &backwardIdle);
    else c.io.err = result.before;  // the handshake failed: nothing more comes from b
    result.backward = result.before ? util::IoResult{} : c.io;
    backwardEnded = true;
    ended(b, a, c, a, forwardEnded, forwardIdle);
  };
  co_await (forward() && backward());
  co_return result;
}

}  // namespace socks

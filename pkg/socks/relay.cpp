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

}  // namespace

asio::awaitable<util::IoResult> copyBuffer(util::Conn& dst, util::Conn& src, const Tally& tally) {
  size_t written = 0;
  for (int chunks = 1;; ++chunks) {
    if (util::Error err = co_await src.WaitReadable()) co_return util::IoResult{written, err};
    allocpool::Buffer buf = allocpool::Get(kRelayChunk);
    util::IoResult r = co_await src.Read(buf);
    util::IoResult w;
    if (r.n > 0) w = co_await dst.Write(std::span(buf.data(), r.n));
    allocpool::Put(std::move(buf));
    written += w.n;
    if (tally && w.n > 0) tally(w.n);
    if (w.err) co_return util::IoResult{written, w.err};
    if (r.err) co_return util::IoResult{written, r.err.Is(util::ErrEOF) ? util::Error() : r.err};
    if (chunks % kChunksPerTurn == 0) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
}

asio::awaitable<RelayResult> Relay(util::Conn& a, util::Conn& b, DrainRule rule, RelayStep beforeBackward,
                                   RelayTallies tallies) {
  RelayResult result;
  bool forwardEnded = false;
  auto drain = [&](util::Conn& otherReads) {
    otherReads.SetReadDeadline(util::After(rule.grace));
    if (rule.closeBoth) {
      a.Close();
      b.Close();
    }
  };
  auto forward = [&]() -> asio::awaitable<void> {
    result.forward = co_await copyBuffer(b, a, tallies.forward);
    forwardEnded = true;
    drain(b);
  };
  auto backward = [&]() -> asio::awaitable<void> {
    if (beforeBackward) {
      result.before = co_await beforeBackward();
      // The forward direction's drain deadline may already be set: it must stay.
      if (!result.before && !forwardEnded) b.SetReadDeadline(std::nullopt);
    }
    if (!result.before) result.backward = co_await copyBuffer(a, b, tallies.backward);
    if (rule.backwardEnded) rule.backwardEnded();
    drain(a);
  };
  co_await (forward() && backward());
  co_return result;
}

}  // namespace socks

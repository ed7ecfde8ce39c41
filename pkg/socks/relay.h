#pragma once
// The one relay of the project: two pumps joined, each copying one direction, and a drain rule for
// how the end of one direction ends the other. The client session, the gateway session and the
// global-mode TCP handler all relay through it.
#include <functional>
#include <optional>

#include "pkg/util/conn.h"

namespace socks {

// The relay's chunk: one pooled buffer of this size per direction, held only while bytes flow.
constexpr size_t kRelayChunk = 64 * 1024;

// Told the size of each write as it completes, so live counters move during a long transfer
// (one call per chunk, not per byte).
using Tally = std::function<void(size_t written)>;

// Copies until end of stream or an error: waits until `src` is readable, then reads into a pooled
// buffer and passes what was read on in one write. The count is what the writes report; end of
// stream is no error.
asio::awaitable<util::IoResult> copyBuffer(util::Conn& dst, util::Conn& src, const Tally& tally = {});

// What the end of one direction does to the other.
struct DrainRule {
  util::Clock::duration grace;  // the other direction's read ends this long after
  bool closeBoth = false;       // and both connections close at once
  // TCP's half-close, when set: a direction that reaches its source's end of stream passes the end
  // on (CloseWrite of its destination) and the other direction keeps flowing until its own end,
  // as long as bytes move at least once in this long. Only a direction that fails (a reset, an
  // undecipherable stream, a failed write) ends the other by the rule above.
  std::optional<util::Clock::duration> halfCloseIdle = {};
};

// Where each direction's written bytes are told as they flow; either may be empty.
struct RelayTallies {
  Tally forward;   // a to b
  Tally backward;  // b to a
};

struct RelayResult {
  util::IoResult forward;   // a to b
  util::IoResult backward;  // b to a
  util::Error before;       // of the step run before the backward copy
};

using RelayStep = std::function<asio::awaitable<util::Error>()>;

// Copies a to b and b to a at once until both directions have ended. `beforeBackward`, when given,
// runs first on the backward side (a handshake read from b); on its success b's read deadline is
// removed unless the forward direction has already set its drain deadline, on its error the
// backward copy is skipped.
asio::awaitable<RelayResult> Relay(util::Conn& a, util::Conn& b, DrainRule rule, RelayStep beforeBackward = {},
                                   RelayTallies tallies = {});

}  // namespace socks

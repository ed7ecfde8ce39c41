#include "pkg/socks/relay.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/util/test_support.h"

namespace socks {
namespace {

using util::testing::MemConn;
using util::testing::RunSync;

TEST(Relay, CopyBufferPassesEachReadOnInOneWrite) {
  util::Error broken = util::Error::New("connection reset by peer");
  struct Case {
    const char* name;
    std::string input;
    util::Error readError;
    util::Error writeError;
    size_t count;
    std::string error;
    size_t writes;
  } cases[] = {
      {"end of stream with no data", "", {}, {}, 0, "", 0},
      {"data then end of stream", std::string(150000, 'a'), {}, {}, 150000, "", 3},
      {"data then a read error", "abc", broken, {}, 3, "connection reset by peer", 1},
      {"write error ends the copy", "abc", {}, broken, 0, "connection reset by peer", 0},
  };
  for (const auto& c : cases) {
    MemConn src(c.input), dst;
    src.readError = c.readError;
    dst.writeError = c.writeError;
    auto r = RunSync(copyBuffer(dst, src));
    EXPECT_EQ(r.n, c.count) << c.name;
    EXPECT_EQ(r.err.Text(), c.error) << c.name;
    EXPECT_EQ(dst.writes.size(), c.writes) << c.name;
    for (const auto& w : dst.writes) EXPECT_LE(w.size(), kRelayChunk) << c.name;
  }
}

// Serves `input` after `delay` turns of the loop, then end of stream; records deadlines and closes.
class ScriptedConn final : public util::Conn {
 public:
  ScriptedConn(std::string input, int delay) : input_(std::move(input)), delay_(delay) {}

  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override {
    for (; delay_ > 0; --delay_) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    size_t n = std::min(buf.size(), input_.size());
    std::copy_n(input_.begin(), n, buf.begin());
    input_.erase(0, n);
    co_return util::IoResult{n, n ? util::Error() : readEnd};
  }
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override {
    written.append(buf.begin(), buf.end());
    co_return util::IoResult{buf.size(), {}};
  }
  void Close() override { closed = true; }
  void CloseWrite() override { writeClosedAfter = written; }
  void Abort() override { aborted = true; }
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return std::nullopt; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return std::nullopt; }
  void SetReadDeadline(util::Deadline d) override { deadlines.push_back(d.has_value()); }

  std::string written;
  std::vector<bool> deadlines;  // true: set, false: removed
  bool closed = false, aborted = false;
  std::optional<std::string> writeClosedAfter;  // what had been written when the sending side was closed
  util::Error readEnd = util::ErrEOF;

 private:
  std::string input_;
  int delay_;
};

// The step before the backward copy removes b's handshake deadline, but never the drain deadline
// that the end of the forward direction has set.
TEST(Relay, DrainDeadlineOutlivesTheStepBeforeTheBackwardCopy) {
  struct Case {
    const char* name;
    int forwardDelay, stepDelay;
    std::vector<bool> deadlinesOnB;
  } cases[] = {
      {"forward ends first", 0, 5, {true}},
      {"step ends first", 5, 0, {false, true}},
  };
  for (const auto& c : cases) {
    ScriptedConn a("up", c.forwardDelay), b("down", 0);
    auto step = [delay = c.stepDelay]() -> asio::awaitable<util::Error> {
      for (int i = 0; i < delay; ++i) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      co_return util::Error();
    };
    RelayResult r = RunSync(Relay(a, b, {std::chrono::milliseconds(50)}, step));
    EXPECT_EQ(b.deadlines, c.deadlinesOnB) << c.name;
    EXPECT_EQ(b.written, "up") << c.name;
    EXPECT_EQ(a.written, "down") << c.name;
    EXPECT_EQ(r.forward.n, 2u) << c.name;
    EXPECT_EQ(r.backward.n, 4u) << c.name;
    EXPECT_FALSE(a.closed || b.closed) << c.name << ": only a rule that says so closes";
  }
}

TEST(Relay, FailedStepSkipsTheBackwardCopyAndClosingRuleClosesBoth) {
  ScriptedConn a("up", 0), b("down", 0);
  const util::Error refused = util::Error::New("refused");
  auto step = [&]() -> asio::awaitable<util::Error> { co_return refused; };
  RelayResult r = RunSync(Relay(a, b, {std::chrono::milliseconds(100), true}, step));
  EXPECT_EQ(r.before, refused);
  EXPECT_EQ(r.backward.n, 0u);
  EXPECT_EQ(a.written, "") << "nothing copied back";
  EXPECT_TRUE(a.closed && b.closed);
}

// With half-close, each end of stream is passed on to the other connection once everything
// before it is written, and the other direction keeps flowing whichever ends first. A direction
// that fails ends the other and passes no end on; its source is reset.
TEST(Relay, HalfCloseCarriesEachEndAndAFailureEndsBoth) {
  const util::Error reset = util::Error::New("connection reset by peer");
  struct Case {
    const char* name;
    int aDelay, bDelay;
    util::Error aEnd;
    std::optional<std::string> bWriteClosedAfter, aWriteClosedAfter;
    std::string aGot;
    bool aAborted;
  } cases[] = {
      {"application ends first, answer after", 0, 10, util::ErrEOF, "up", "down", "down", false},
      {"target ends first, upload after", 10, 0, util::ErrEOF, "up", "down", "down", false},
      {"application resets", 0, 10, reset, std::nullopt, "down", "down", true},
  };
  for (const auto& c : cases) {
    ScriptedConn a("up", c.aDelay), b("down", c.bDelay);
    a.readEnd = c.aEnd;
    DrainRule rule{std::chrono::milliseconds(50)};
    rule.halfCloseIdle = std::chrono::minutes(5);
    RelayResult r = RunSync(Relay(a, b, rule));
    EXPECT_EQ(b.written, "up") << c.name;
    EXPECT_EQ(a.written, c.aGot) << c.name;
    EXPECT_EQ(b.writeClosedAfter, c.bWriteClosedAfter) << c.name;
    EXPECT_EQ(a.writeClosedAfter, c.aWriteClosedAfter) << c.name;
    EXPECT_EQ(a.aborted, c.aAborted) << c.name;
    EXPECT_EQ(r.forward.err, c.aEnd == util::ErrEOF ? util::Error() : c.aEnd) << c.name;
    EXPECT_FALSE(a.closed || b.closed) << c.name << ": the callers close";
  }
}

}  // namespace
}  // namespace socks

/*
 * Drives one Connection against a server that the tests freeze, stop and start again, and checks
 * replies, timing and what the observer is told. Calls on the connection run as coroutines through
 * Fixture::Run, which turns the loop until that coroutine ends. Between two runs the loop stands
 * still, so a dropped link or a published message is noticed only during the next run. Observer
 * and message handler run on the test's own thread, so the vectors they fill need no lock.
 */
#include "pkg/redis/connection.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <thread>

#include "tests/support/redis_server.h"

namespace redis {
namespace {

using namespace std::chrono_literals;

struct Fixture {
  explicit Fixture(testsupport::RedisServer& server, util::Clock::duration limit = 300ms) {
    auto ep = ParseUrl(server.Url());
    ConnectionSettings s{.endpoint = ep.value, .replyLimit = limit, .reconnectGap = 100ms};
    conn = std::make_shared<Connection>(
        loop, s, [this](bool up, const std::string& why) { events.push_back((up ? "up" : "down: ") + why); });
  }
  // Runs `body` on the loop to its end (the loop never runs dry: hiredis keeps its socket watched).
  void Run(std::function<asio::awaitable<void>()> body) {
    // The coroutine uses the captures held in `body`, which stays alive because Run does not
    // return before loop.run() does. An exception from it leaves through loop.run() and fails the
    // test.
    asio::co_spawn(loop, body(), [this](std::exception_ptr e) {
      loop.stop();
      if (e) std::rethrow_exception(e);
    });
    // After stop(), run() would return at once without this. Handlers still waiting from the run
    // before are kept and carry on.
    loop.restart();
    loop.run();
  }
  asio::awaitable<Reply> SetIfAbsent(std::string key) {
    std::vector<std::string> command = {"SET", key, "1", "NX", "PX", "60000"};  // GCC: no braced list in co_await
    co_return co_await conn->Command(std::move(command));
  }

  // Declared before `conn` so that it is destroyed after it: the connection's watcher needs the
  // loop. `events` goes first of all, which works because a closing Connection no longer calls its
  // observer.
  asio::io_context loop;
  std::shared_ptr<Connection> conn;
  std::vector<std::string> events;
};

TEST(RedisConnection, CommandsFromManySessionsArePipelinedOnOneSocket) {
  testsupport::RedisServer server("pa55word");
  Fixture f(server);
  int fresh = 0, repeated = 0;
  f.Run([&]() -> asio::awaitable<void> {
    // 200 commands share 100 keys: i = 5 and i = 105 both set "k5", so NX stores one and answers
    // nil to the other.
    for (int i = 0; i < 200; ++i) {
      asio::co_spawn(
          f.loop,
          [&, i]() -> asio::awaitable<void> {
            Reply r = co_await f.SetIfAbsent("k" + std::to_string(i % 100));
            EXPECT_FALSE(r.err) << r.err.Text();
            (r.nil ? repeated : fresh) += 1;
          },
          asio::detached);
    }
    asio::steady_timer wait(f.loop);
    // Waits at most 500 times 10 ms, about 5 s, and on the loop, so the sessions can run
    // meanwhile; a missing reply fails the counts below instead of hanging the test.
    for (int i = 0; i < 500 && fresh + repeated < 200; ++i) {
      wait.expires_after(10ms);
      co_await wait.async_wait(asio::use_awaitable);
    }
  });
  EXPECT_EQ(fresh, 100);
  EXPECT_EQ(repeated, 100);
  EXPECT_TRUE(f.conn->Up());
  EXPECT_NE(server.Cli("INFO clients").find("connected_clients:2"), std::string::npos)
      << "one socket for all, and redis-cli's own";
  for (const auto& e : f.events) EXPECT_EQ(e.find("pa55word"), std::string::npos);
}

TEST(RedisConnection, AFrozenServerCostsTheLimitAndBlocksNothing) {
  testsupport::RedisServer server;
  Fixture f(server);
  // Connects beforehand, so that the limit is measured on an established link and not on a
  // connect.
  f.Run([&]() -> asio::awaitable<void> { EXPECT_FALSE((co_await f.SetIfAbsent("warm")).err); });
  server.Freeze();
  util::Clock::duration waited{}, tick{};
  f.Run([&]() -> asio::awaitable<void> {
    auto started = util::Clock::now();
    asio::co_spawn(
        f.loop,
        [&]() -> asio::awaitable<void> {  // the loop keeps running meanwhile
          asio::steady_timer t(f.loop, 50ms);
          co_await t.async_wait(asio::use_awaitable);
          tick = util::Clock::now() - started;
        },
        asio::detached);
    Reply r = co_await f.SetIfAbsent("while-frozen");
    waited = util::Clock::now() - started;
    EXPECT_NE(r.err.Text().find("no reply within 300 ms"), std::string::npos) << r.err.Text();
  });
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  // A blocked loop would hold the 50 ms timer back until the 300 ms limit had passed; less than
  // 250 ms shows that it fired during the wait.
  EXPECT_LT(tick, 250ms);
  EXPECT_FALSE(f.conn->Up());
  server.Thaw();
}

TEST(RedisConnection, AStoppedServerFailsFastAndIsReconnectedWhenBack) {
  testsupport::RedisServer server;
  Fixture f(server);
  f.Run([&]() -> asio::awaitable<void> { EXPECT_FALSE((co_await f.SetIfAbsent("a")).err); });
  server.Stop();
  f.Run([&]() -> asio::awaitable<void> {
    auto started = util::Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE((co_await f.SetIfAbsent("b")).err);
    EXPECT_LT(util::Clock::now() - started, 1s);
  });
  EXPECT_FALSE(f.conn->Up());
  server.Start();
  // Within 100 ms of the last attempt send() would not connect at all and would answer "not
  // connected".
  std::this_thread::sleep_for(150ms);  // past the reconnect gap
  f.Run([&]() -> asio::awaitable<void> {
    Reply r = co_await f.SetIfAbsent("c");
    EXPECT_FALSE(r.err) << r.err.Text();
  });
  EXPECT_TRUE(f.conn->Up());
  // Up, down, up: failed retries add no further "down" once one has been reported.
  ASSERT_GE(f.events.size(), 3u);
  EXPECT_EQ(f.events.front(), "up");
  EXPECT_EQ(f.events.back(), "up");
}

// A subscription delivers what is published on its channel, and says once when its link is gone;
// subscribing again follows the channel again. A stopped server refuses a subscription at once.
TEST(RedisConnection, ASubscriptionDeliversMessagesUntilItsLinkDrops) {
  testsupport::RedisServer server("pa55word");
  Fixture f(server);
  std::vector<std::string> seen;
  auto follow = [&](const Reply& r) { seen.push_back(r.err ? "lost" : r.items[1] + "=" + r.items[2]); };
  // `count` is the total since the test began, as `seen` is never cleared. After 200 slices of 10
  // ms it returns what there is.
  auto published = [&](size_t count) {
    for (int i = 0; i < 200 && seen.size() < count; ++i) {
      f.Run([&]() -> asio::awaitable<void> {
        asio::steady_timer t(f.loop, 10ms);
        co_await t.async_wait(asio::use_awaitable);
      });
    }
    return seen;
  };
  f.Run([&]() -> asio::awaitable<void> {
    util::Error err = co_await f.conn->Subscribe("news", follow);
    EXPECT_FALSE(err) << err.Text();
  });
  EXPECT_TRUE(f.conn->Subscribed());
  // PUBLISH answers with the number of subscribers it reached.
  EXPECT_EQ(server.Cli("PUBLISH news first"), "1\n");
  EXPECT_EQ(server.Cli("PUBLISH elsewhere ignored"), "0\n");
  EXPECT_EQ(published(1), std::vector<std::string>{"news=first"});

  // The server closes the link here, but the handler hears of it in the next run, once, because
  // subscriptionLost() clears it before calling it.
  server.Cli("CLIENT KILL TYPE pubsub");
  EXPECT_EQ(published(2), (std::vector<std::string>{"news=first", "lost"}));
  EXPECT_FALSE(f.conn->Subscribed());
  std::this_thread::sleep_for(150ms);  // past the reconnect gap
  f.Run([&]() -> asio::awaitable<void> { EXPECT_FALSE(co_await f.conn->Subscribe("news", follow)); });
  EXPECT_EQ(server.Cli("PUBLISH news second"), "1\n");
  EXPECT_EQ(published(3), (std::vector<std::string>{"news=first", "lost", "news=second"}));

  server.Stop();
  EXPECT_EQ(published(4).back(), "lost");
  std::this_thread::sleep_for(150ms);
  f.Run([&]() -> asio::awaitable<void> {
    const auto started = util::Clock::now();
    util::Error err = co_await f.conn->Subscribe("news", follow);
    EXPECT_TRUE(err);
    EXPECT_LT(util::Clock::now() - started, 1s);
  });
  EXPECT_FALSE(f.conn->Subscribed());
  // The handler is stored only after a confirmation, so the refused attempt had none to call.
  EXPECT_EQ(seen.size(), 4u) << "a refused subscription reports through its result alone";
}

}  // namespace
}  // namespace redis

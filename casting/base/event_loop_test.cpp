#include "casting/base/event_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "casting/base/testing/loop_environment.h"

namespace ovra {
namespace {

using namespace std::chrono_literals;

void quiet(int, const char*) {}
void quietFatal(int) {}

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loop.open());
    ASSERT_TRUE(loop.start());
  }
  // Waits until everything posted before has run.
  void drain() {
    std::promise<void> done;
    ASSERT_EQ(0, loop.post([&] { done.set_value(); }));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(3s));
  }
  EventLoop loop{{quiet, quietFatal}, std::chrono::seconds(5)};
};

TEST_F(EventLoopTest, TimerFiresOnTheLoopThreadAndPeriodicOnesRepeat) {
  std::promise<bool> onLoop;
  auto once = loop.timer([&] { onLoop.set_value(loop.isLoopThread()); });
  ASSERT_TRUE(once->arm(10ms));
  auto future = onLoop.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  EXPECT_TRUE(future.get());
  EXPECT_FALSE(once->armed());

  std::atomic<int> ticks{0};
  auto periodic = loop.timer([&] { ++ticks; }, true);
  ASSERT_TRUE(periodic->arm(5ms));
  EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(periodic->armed());
}

// The reason for the handle: once it is gone its callback cannot run, even when it was due.
TEST_F(EventLoopTest, FreedHandleNeverCallsBack) {
  std::atomic<int> fired{0};
  auto timer = loop.timer([&] { ++fired; });
  ASSERT_TRUE(timer->arm(20ms));
  timer.reset();

  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, pair));
  auto watch = loop.watchReadable(pair[0], [&] { ++fired; });
  ASSERT_TRUE(watch->arm());
  watch.reset();
  ASSERT_EQ(1, write(pair[1], "x", 1));

  std::this_thread::sleep_for(60ms);
  drain();
  EXPECT_EQ(0, fired.load());
  close(pair[0]);
  close(pair[1]);
}

TEST_F(EventLoopTest, WatchCallsBackWhileDataWaits) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, pair));
  std::atomic<int> reads{0};
  auto watch = loop.watchReadable(pair[0], [&] {
    char byte;
    if (read(pair[0], &byte, 1) == 1) ++reads;
  });
  ASSERT_TRUE(watch->arm());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(1, write(pair[1], "x", 1));
  EXPECT_TRUE(waitUntil([&] { return reads == 3; }));
  watch.reset();
  close(pair[0]);
  close(pair[1]);
}

struct Tracked {
  explicit Tracked(std::promise<bool>& deletedOnLoop, EventLoop& loop) : deleted_(deletedOnLoop), loop_(loop) {}
  ~Tracked() { deleted_.set_value(loop_.isLoopThread()); }
  std::promise<bool>& deleted_;
  EventLoop& loop_;
};

TEST_F(EventLoopTest, DeleteLaterFreesOnTheLoopOrAtOnceWhenClosed) {
  std::promise<bool> first;
  loop.deleteLater(std::make_unique<Tracked>(first, loop));
  auto onLoop = first.get_future();
  ASSERT_EQ(std::future_status::ready, onLoop.wait_for(3s));
  EXPECT_TRUE(onLoop.get());

  ASSERT_TRUE(loop.close());
  std::promise<bool> second;
  loop.deleteLater(std::make_unique<Tracked>(second, loop));
  auto now = second.get_future();
  ASSERT_EQ(std::future_status::ready, now.wait_for(0s));  // not lost with the closed loop
  EXPECT_FALSE(now.get());
  EXPECT_EQ(nullptr, loop.timer([] {}));
  EXPECT_EQ(-1, loop.post([] {}));
}

TEST_F(EventLoopTest, GuardedWorkIsDroppedOnceTheGuardEnds) {
  auto guard = std::make_unique<LifetimeGuard>(loop);
  std::atomic<int> runs{0};
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  ASSERT_EQ(0, loop.post([open] { open.wait(); }));  // holds the loop while the guard ends
  ASSERT_EQ(0, guard->post([&] { ++runs; }));
  std::weak_ptr<void> token = guard->token();
  guard.reset();
  EXPECT_TRUE(token.expired());
  gate.set_value();
  drain();
  EXPECT_EQ(0, runs.load());
}

TEST_F(EventLoopTest, CloseRunsWhatWasPostedBeforeAndCanOpenAgain) {
  std::atomic<int> runs{0};
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, loop.post([&] { ++runs; }));
  ASSERT_TRUE(loop.close());
  EXPECT_EQ(100, runs.load());
  EXPECT_FALSE(loop.hasLoopThread());
  ASSERT_TRUE(loop.open());
  ASSERT_TRUE(loop.start());
  drain();
}

}  // namespace
}  // namespace ovra

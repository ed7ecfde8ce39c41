#include "casting/base/ov_event_ctx.h"

#include <event2/event.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <future>
#include <thread>

#include "casting/base/ov_log.h"
#include "casting/base/testing/log_capture.h"
#include "casting/base/testing/loop_environment.h"

namespace ovra {

namespace {

using namespace std::chrono_literals;

class CountingEvent : public AyncEvent {
 public:
  CountingEvent(std::atomic<int>& runs, std::atomic<int>& deletions, std::promise<std::thread::id>& ranOn)
      : runs_(runs), deletions_(deletions), ran_on_(ranOn) {}
  ~CountingEvent() override { ++deletions_; }
  void run() override {
    ++runs_;
    ran_on_.set_value(std::this_thread::get_id());
  }

 private:
  std::atomic<int>& runs_;
  std::atomic<int>& deletions_;
  std::promise<std::thread::id>& ran_on_;
};

// Each case drives the one process-wide loop through a whole init / startLoop / fini cycle.
class OvEventCtxTest : public ::testing::Test {
 protected:
  void SetUp() override { LogCapture::instance().clear(); }
  void TearDown() override { OvEventCtx::instance().fini(); }
  OvEventCtx& ctx = OvEventCtx::instance();
};

TEST_F(OvEventCtxTest, InitTwiceMakesOneBaseAndOneKeepaliveTimer) {
  ASSERT_TRUE(ctx.init());
  event_base* base = ctx.base();
  ASSERT_TRUE(ctx.init());
  EXPECT_EQ(base, ctx.base());
  EXPECT_EQ(1, event_base_get_num_events(base, EVENT_BASE_COUNT_ADDED));
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "OvEventCtx init "));
}

TEST_F(OvEventCtxTest, PostedEventRunsOnceOnTheLoopThreadAndIsDeleted) {
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(0ms));
  std::atomic<int> runs{0}, deletions{0};
  std::promise<std::thread::id> ranOn;
  auto* event = new CountingEvent(runs, deletions, ranOn);
  ASSERT_EQ(0, ctx.runAsyncEvent(event));
  auto future = ranOn.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  EXPECT_NE(std::this_thread::get_id(), future.get());
  EXPECT_TRUE(waitUntil([&] { return deletions == 1; }));
  EXPECT_EQ(1, runs.load());
}

// A write on the loop thread to a connection whose peer has gone fails with EPIPE instead of ending the
// process with SIGPIPE (a receiver closing its TCP connection does exactly this to the control session).
TEST_F(OvEventCtxTest, WriteToAGonePeerOnTheLoopFailsInsteadOfEndingTheProcess) {
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(0ms));
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  close(pair[1]);
  std::promise<int> writeError;
  ASSERT_EQ(0, ctx.post([&] {
    const char byte = 'x';
    writeError.set_value(write(pair[0], &byte, 1) < 0 ? errno : 0);
  }));
  auto future = writeError.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  EXPECT_EQ(EPIPE, future.get());
  close(pair[0]);
}

TEST_F(OvEventCtxTest, KeepaliveHoldsAnIdleLoopUntilFini) {
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(0ms));
  ASSERT_TRUE(waitUntil([&] { return ctx.running(); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(ctx.running());  // no socket registered, dispatch goes on
  ctx.fini();
  EXPECT_FALSE(ctx.running());
  EXPECT_FALSE(ctx.initialised());
  EXPECT_EQ(nullptr, ctx.base());
  LogCapture& log = LogCapture::instance();
  EXPECT_EQ(1u, log.count(OV_LOG_INFO, "RunEventLoop start"));
  EXPECT_EQ(1u, log.count(OV_LOG_INFO, "event_base_dispatch exit ret:0")) << log.dump();
  EXPECT_EQ(1u, log.count(OV_LOG_INFO, "OvEventCtx fini now"));
  EXPECT_EQ(1u, log.count(OV_LOG_INFO, "OvEventCtx fini done"));
  EXPECT_EQ(-1, ctx.post([] {}));  // without a base: refused at once
}

TEST_F(OvEventCtxTest, LoopStartsAfterOneSecondAndRunsWhatWasPostedMeanwhile) {
  ASSERT_TRUE(ctx.init());
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(ctx.startLoop());
  std::promise<std::chrono::steady_clock::time_point> ran;
  ctx.post([&] { ran.set_value(std::chrono::steady_clock::now()); });
  auto future = ran.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  auto delay = future.get() - started;
  EXPECT_GE(delay, 1000ms);
  EXPECT_LT(delay, 1800ms);
}

TEST_F(OvEventCtxTest, FiniRightAfterStartDoesNotHang) {
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(50ms));
  ctx.fini();  // the loop exit must not be lost while the thread is still in its delay
  EXPECT_FALSE(ctx.running());
  // And the loop can be brought up again.
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(0ms));
  std::promise<void> ran;
  ctx.post([&] { ran.set_value(); });
  EXPECT_EQ(std::future_status::ready, ran.get_future().wait_for(3s));
}

TEST_F(OvEventCtxTest, RunInLoopRunsAtOnceOnTheLoopThread) {
  ASSERT_TRUE(ctx.init());
  ASSERT_TRUE(ctx.startLoop(0ms));
  std::promise<bool> inlineRun;
  ctx.post([&] {
    bool ranInline = false;
    ctx.runInLoop([&] { ranInline = true; });
    inlineRun.set_value(ranInline);
  });
  auto future = inlineRun.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(3s));
  EXPECT_TRUE(future.get());
}

// A host thread posting while the loop is brought up and down: every post either runs or is
// refused at once, and none touches a base that fini has freed.
TEST_F(OvEventCtxTest, PostsRacingInitAndFiniRunOrAreRefused) {
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0}, ran{0};
  std::thread poster([&] {
    for (int i = 0; i < 1000000 && !stop; ++i) {
      if (ctx.post([&] { ++ran; }) == 0) ++accepted;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(ctx.init());
    ASSERT_TRUE(ctx.startLoop(0ms));
    std::this_thread::sleep_for(std::chrono::microseconds(round % 10 * 100));
    ctx.fini();
  }
  stop = true;
  poster.join();
  EXPECT_GT(accepted.load(), 0);
  EXPECT_EQ(accepted.load(), ran.load());
}

void printToStderr(int level, const char* format, va_list args) {
  std::fprintf(stderr, "[%d] ", level);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

TEST(OvEventCtxDeathTest, LibeventFatalErrorIsLoggedAsCritical) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OvEventCtx::instance();  // installs the libevent hooks
        ovLogSetTrace(printToStderr);
        // Debug mode asked for after a base exists, or twice, is one of libevent's fatal errors.
        event_enable_debug_mode();
        event_enable_debug_mode();
      },
      ::testing::ExitedWithCode(1), "\\[1\\] ov_event_ctx\\.cpp\\([0-9]+\\): err:1 ");
}

}  // namespace

}  // namespace ovra

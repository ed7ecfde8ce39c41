/*
 * Brings the process-wide event loop up and down around a test program and gives test threads two
 * ways to wait for its work.
 */
#include "casting/base/testing/loop_environment.h"

#include <future>
#include <thread>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/testing/log_capture.h"

namespace ovra {

void OvraLoopEnvironment::SetUp() {
  // Comes first so that the lines logged by init and startLoop are captured too.
  LogCapture::instance();
  ASSERT_TRUE(OvEventCtx::instance().init());
  ASSERT_TRUE(OvEventCtx::instance().startLoop(std::chrono::milliseconds(0)));
}

void OvraLoopEnvironment::TearDown() { OvEventCtx::instance().fini(); }

void runOnLoopAndWait(const std::function<void()>& work) {
  std::promise<void> done;
  // The references to work and done stay valid because this function waits below. Call it from
  // another thread: on the loop thread, the wait would block the work it waits for.
  OvEventCtx::instance().post([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Checks once more, since the condition may have come true since the last test.
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ovra

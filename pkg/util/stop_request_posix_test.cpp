// The stop requests reach the waiter as what they are. (Windows's console events cannot be sent
// under a headless Wine: GenerateConsoleCtrlEvent needs a console, and none can be made there.)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "pkg/util/stop_request.h"

namespace util::testing {
namespace {

struct StopCase {
  const char* name;
  int held;          // what the program holds
  StopRequest sent;  // what arrives
};

constexpr StopCase kStopCases[] = {
    {"interrupt", kInterrupt | kTerminate, StopRequest::Interrupt},
    {"terminate", kInterrupt | kTerminate, StopRequest::Terminate},
    {"terminate alone held", kTerminate, StopRequest::Terminate},
};

// Holds `c.held`, sends `c.sent` with `send`, and expects the waiter to be handed exactly it. A waiter
// that is never handed anything is left behind (detached) so that the failure ends the test.
void ExpectDelivered(const StopCase& c, const std::function<void(StopRequest)>& send) {
  HoldStopRequests(c.held);
  auto handed = std::make_shared<std::promise<StopRequest>>();
  std::future<StopRequest> waited = handed->get_future();
  std::thread([handed, held = c.held] { handed->set_value(WaitForStopRequest(held)); }).detach();
  send(c.sent);
  ASSERT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name << ": never arrived";
  EXPECT_EQ(waited.get(), c.sent) << c.name;
}

// The signal goes to the process: with every thread holding it (the mask is set before the waiter
// starts), only the waiter takes it.
TEST(StopRequest, SignalsReachTheWaiter) {
  for (const StopCase& c : kStopCases) {
    ExpectDelivered(c, [](StopRequest r) { kill(getpid(), r == StopRequest::Interrupt ? SIGINT : SIGTERM); });
  }
}

}  // namespace
}  // namespace util::testing

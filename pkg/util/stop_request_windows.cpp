// Console control events arrive on a thread the system starts for the handler. A held event is
// passed to the waiter; for the events after which Windows ends the process as soon as the handler
// returns (closing the console, logoff, shutdown) the handler then waits, so the waiter's stop runs.
#include "pkg/util/stop_request.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace util {
namespace {

std::mutex mu;
std::condition_variable arrived;
int held = 0;
int pending = 0;

int requestOf(DWORD event) { return event == CTRL_C_EVENT ? kInterrupt : kTerminate; }

BOOL WINAPI onControl(DWORD event) {
  const int request = requestOf(event);
  {
    std::lock_guard lock(mu);
    if (!(held & request)) return FALSE;  // the next handler, finally the default: ExitProcess
    pending |= request;
  }
  arrived.notify_all();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return TRUE;
}

}  // namespace

void HoldStopRequests(int requests) {
  std::lock_guard lock(mu);
  if (held == 0) SetConsoleCtrlHandler(onControl, TRUE);
  held |= requests;
}

StopRequest WaitForStopRequest(int requests) {
  std::unique_lock lock(mu);
  arrived.wait(lock, [requests] { return (pending & requests) != 0; });
  const int got = (pending & requests & kInterrupt) ? kInterrupt : kTerminate;
  pending &= ~got;
  return static_cast<StopRequest>(got);
}

}  // namespace util

#include "pkg/util/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace util {
namespace {

sigset_t signalsOf(int requests) {
  sigset_t set;
  sigemptyset(&set);
  if (requests & kInterrupt) sigaddset(&set, SIGINT);
  if (requests & kTerminate) sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void HoldStopRequests(int requests) {
  sigset_t set = signalsOf(requests);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopRequest WaitForStopRequest(int requests) {
  sigset_t set = signalsOf(requests);
  int received = 0;
  sigwait(&set, &received);
  return received == SIGINT ? StopRequest::Interrupt : StopRequest::Terminate;
}

}  // namespace util

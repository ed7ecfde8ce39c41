#include "app/strell-gateway/drain.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "internal/strell/exit.h"

namespace gateway {

namespace {
sigset_t terminate() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

Drain::Drain() {
  sigset_t set = terminate();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Drain::Watch(std::function<void()> stopAccepting, util::Clock::duration timeout,
                  std::shared_ptr<util::Logger> log) {
  std::thread([this, stopAccepting = std::move(stopAccepting), timeout, log] {
    sigset_t set = terminate();
    int received = 0;
    sigwait(&set, &received);
    draining_ = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    log->Infof("draining: no new sessions; open ones may run for %lld s", static_cast<long long>(seconds));
    stopAccepting();
    std::this_thread::sleep_for(timeout);
    log->Warnf("drain timeout: closing the sessions still open");
    strell::ExitProcess(0);
  }).detach();
}

}  // namespace gateway

#include "app/strell-gateway/drain.h"

#include <thread>

#include "internal/strell/exit.h"
#include "pkg/util/stop_request.h"

namespace gateway {

Drain::Drain() { util::HoldStopRequests(util::kTerminate); }

void Drain::Watch(std::function<void()> stopAccepting, util::Clock::duration timeout,
                  std::shared_ptr<util::Logger> log) {
  std::thread([this, stopAccepting = std::move(stopAccepting), timeout, log] {
    util::WaitForStopRequest(util::kTerminate);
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

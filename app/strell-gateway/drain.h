#pragma once
// A rolling restart behind a load balancer: on SIGTERM (on Windows: Ctrl+Break, or the console
// closing) the gateway stops serving (its health check fails and its listener closes) while the
// sessions it has run on, for at most a drain timeout.
#include <atomic>
#include <functional>
#include <memory>

#include "pkg/util/conn.h"
#include "pkg/util/logger.h"

namespace gateway {

class Drain {
 public:
  // Blocks SIGTERM in the calling thread; call before any other thread starts, so that all of them
  // inherit the mask and only the watcher takes the signal.
  Drain();
  // Waits for SIGTERM on a thread of its own; then `stopAccepting`, and once `timeout` has passed
  // with sessions still open, ends the process (status 0: a drain is a planned stop).
  void Watch(std::function<void()> stopAccepting, util::Clock::duration timeout, std::shared_ptr<util::Logger> log);
  bool Draining() const { return draining_.load(); }

 private:
  std::atomic<bool> draining_{false};
};

}  // namespace gateway

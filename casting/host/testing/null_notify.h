// A host that ignores every notification: tests and benchmarks override the slots they watch.
#pragma once

#include "casting/host/dravik_itf.h"

namespace dravik_testing {

class NullNotify : public DravikNotify {
 public:
  void onServerDetected(const ovra::ReceiverRecord*) override {}
  void onCallEnd(int*) override {}
  void onSessionNotify(bool) override {}
  void onScreenLock(bool) override {}
  int onHeartbeatLost(int) override { return 0; }
  void onHeartbeatRecovered() override {}
  void onWindowList(intptr_t, int*) override {}
  void onTargetWindowLost() override {}
};

}  // namespace dravik_testing

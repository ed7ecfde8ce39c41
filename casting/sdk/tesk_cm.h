// The notification bridge: turns the host's notification objects into calls through the C callback tables.
#pragma once

#include <atomic>

#include "casting/host/dravik_itf.h"
#include "ovra_sender.h"

class Tesk_Cm final : public DravikNotify, public OvReverseNotify {
 public:
  Tesk_Cm() = default;
  Tesk_Cm(const Tesk_Cm&) = delete;
  Tesk_Cm& operator=(const Tesk_Cm&) = delete;

  void attach(DravikIntf* dravik, const OvraCallbacks* callbacks, const OvraReverseCallbacks* reverseCallbacks);
  DravikIntf* dravik() const { return dravik_.load(std::memory_order_acquire); }

  void onServerDetected(const ovra::ReceiverRecord* record) override;
  void onCallEnd(int* result) override;
  void onSessionNotify(bool value) override;
  void onScreenLock(bool locked) override;
  int onHeartbeatLost(int lostCount) override;
  void onHeartbeatRecovered() override;
  void onWindowList(intptr_t list, int* count) override;
  void onTargetWindowLost() override;

  void onReverseEvent(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                      const char* receiverPinCode) override;

 private:
  // Set once the host object exists, whose threads (display watcher, session loop, reverse input) may already
  // be reporting: read once per event.
  std::atomic<DravikIntf*> dravik_{nullptr};
  std::atomic<const OvraCallbacks*> callbacks_{nullptr};
  std::atomic<const OvraReverseCallbacks*> reverseCallbacks_{nullptr};
};

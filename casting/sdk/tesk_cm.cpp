#include "casting/sdk/tesk_cm.h"

#include "casting/platform/zelog/zelog_line.h"

// Entries are checked one by one: a host that leaves one null loses that event instead of the process.
void Tesk_Cm::attach(DravikIntf* dravik, const OvraCallbacks* callbacks,
                     const OvraReverseCallbacks* reverseCallbacks) {
  dravik_ = dravik;
  callbacks_ = callbacks;
  reverseCallbacks_ = reverseCallbacks;
}

void Tesk_Cm::onServerDetected(const ovra::ReceiverRecord* record) {
  if (callbacks_ != nullptr && callbacks_->onServerDetected != nullptr) callbacks_->onServerDetected(record);
}

void Tesk_Cm::onCallEnd(int* result) {
  if (callbacks_ != nullptr && callbacks_->onCallEnd != nullptr && result != nullptr) callbacks_->onCallEnd(*result);
}

void Tesk_Cm::onSessionNotify(bool value) {
  if (callbacks_ != nullptr && callbacks_->onSessionNotify != nullptr) callbacks_->onSessionNotify(value);
}

void Tesk_Cm::onScreenLock(bool locked) {
  if (callbacks_ != nullptr && callbacks_->onScreenLock != nullptr) callbacks_->onScreenLock(locked);
}

int Tesk_Cm::onHeartbeatLost(int lostCount) {
  if (callbacks_ == nullptr || callbacks_->onHeartbeatLost == nullptr) return 0;
  return callbacks_->onHeartbeatLost(lostCount);
}

void Tesk_Cm::onHeartbeatRecovered() {
  if (callbacks_ != nullptr && callbacks_->onHeartbeatRecovered != nullptr) callbacks_->onHeartbeatRecovered();
}

void Tesk_Cm::onWindowList(intptr_t list, int* count) {
  if (callbacks_ == nullptr || callbacks_->onWindowList == nullptr) return;
  callbacks_->onWindowList(list, count);
  if (count != nullptr) ZELOG_LINE(4, "get window cnt:%d", *count);  // the trace log: never the host's own output
}

void Tesk_Cm::onTargetWindowLost() {
  if (callbacks_ != nullptr && callbacks_->onTargetWindowLost != nullptr) callbacks_->onTargetWindowLost();
}

void Tesk_Cm::onReverseEvent(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                             const char* receiverPinCode) {
  if (reverseCallbacks_ != nullptr && reverseCallbacks_->onReverseEvent != nullptr) {
    reverseCallbacks_->onReverseEvent(receiverIp, receiverIp2, receiverName, receiverPinCode);
  }
}

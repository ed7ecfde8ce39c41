/*
 * Passes each notification from the host object to the matching entry of the C table attached at
 * that moment, and drops it when the table or the entry is missing. Notifications may arrive on
 * the host's threads before attach has run, so each method loads its table pointer once and uses
 * that copy for both the check and the call. The tables belong to the caller and must stay valid
 * while they are attached.
 */
#include "casting/sdk/tesk_cm.h"

#include "casting/platform/zelog/zelog_line.h"

// Entries are checked one by one: a host that leaves one null loses that event instead of the process.
void Tesk_Cm::attach(DravikIntf* dravik, const OvraCallbacks* callbacks,
                     const OvraReverseCallbacks* reverseCallbacks) {
  // Each release store pairs with the acquire loads in the methods below, so a thread that sees a
  // pointer also sees what was written before it. The three stores are not one atomic step, but
  // each notification reads just one of the tables.
  dravik_.store(dravik, std::memory_order_release);
  callbacks_.store(callbacks, std::memory_order_release);
  reverseCallbacks_.store(reverseCallbacks, std::memory_order_release);
}

void Tesk_Cm::onServerDetected(const ovra::ReceiverRecord* record) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onServerDetected != nullptr) callbacks->onServerDetected(record);
}

void Tesk_Cm::onCallEnd(int* result) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onCallEnd != nullptr && result != nullptr) callbacks->onCallEnd(*result);
}

void Tesk_Cm::onSessionNotify(bool value) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onSessionNotify != nullptr) callbacks->onSessionNotify(value);
}

void Tesk_Cm::onScreenLock(bool locked) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onScreenLock != nullptr) callbacks->onScreenLock(locked);
}

int Tesk_Cm::onHeartbeatLost(int lostCount) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  // The sender expects an answer, so a missing entry counts as 0.
  if (callbacks == nullptr || callbacks->onHeartbeatLost == nullptr) return 0;
  return callbacks->onHeartbeatLost(lostCount);
}

void Tesk_Cm::onHeartbeatRecovered() {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onHeartbeatRecovered != nullptr) callbacks->onHeartbeatRecovered();
}

void Tesk_Cm::onWindowList(intptr_t list, int* count) {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks == nullptr || callbacks->onWindowList == nullptr) return;
  callbacks->onWindowList(list, count);
  // Logged after the callback, so a count changed by the host's entry shows its new value.
  if (count != nullptr) ZELOG_LINE(4, "get window cnt:%d", *count);  // the trace log: never the host's own output
}

void Tesk_Cm::onTargetWindowLost() {
  const OvraCallbacks* callbacks = callbacks_.load(std::memory_order_acquire);
  if (callbacks != nullptr && callbacks->onTargetWindowLost != nullptr) callbacks->onTargetWindowLost();
}

void Tesk_Cm::onReverseEvent(const char* receiverIp, const char* receiverIp2, const char* receiverName,
                             const char* receiverPinCode) {
  const OvraReverseCallbacks* reverse = reverseCallbacks_.load(std::memory_order_acquire);
  if (reverse != nullptr && reverse->onReverseEvent != nullptr) {
    reverse->onReverseEvent(receiverIp, receiverIp2, receiverName, receiverPinCode);
  }
}

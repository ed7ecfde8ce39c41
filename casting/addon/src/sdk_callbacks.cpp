#include "casting/addon/src/sdk_callbacks.h"

#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/receiver_payload.h"
#include "casting/addon/src/window_list_event.h"

namespace addon {
namespace {

void OnServerDetected(const void* record) {
  if (record != nullptr) Raise(EventKind::ReceiverDetected, ReceiverPayload(record));
}

void OnCallEnd(int code) { RaiseNumber(EventKind::CallEnd, code); }

void OnSessionNotify(int) {}

void OnScreenLock(int value) { RaiseNumber(EventKind::ScreenLock, value & 0xff); }

void OnWindowList(intptr_t list, int* count) { OnSdkWindowList(list, count); }

// Always 0: ending a session for lost heartbeats is the SDK's own decision, never the script's.
int OnHeartbeatLost(int lostCount) {
  RaiseNumber(EventKind::HeartbeatLost, lostCount);
  return 0;
}

void OnHeartbeatRecovered() { RaiseNumber(EventKind::HeartbeatRecovered, 0); }

void OnTargetWindowLost() { RaiseNumber(EventKind::TargetWindowLost, 0); }

// A receiver's request to be cast to has no script event: it is dropped here.
void OnReverseEvent(const char*, const char*, const char*, const char*) {}

constexpr OvraCallbacks kCallbacks{OnServerDetected, OnCallEnd,       OnSessionNotify,      OnScreenLock,
                                   OnWindowList,     OnHeartbeatLost, OnHeartbeatRecovered, OnTargetWindowLost};
constexpr OvraReverseCallbacks kReverseCallbacks{OnReverseEvent};

}  // namespace

const OvraCallbacks* AddonCallbacks() { return &kCallbacks; }
const OvraReverseCallbacks* AddonReverseCallbacks() { return &kReverseCallbacks; }

}  // namespace addon

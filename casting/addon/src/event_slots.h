// Events for the script: one slot per kind holding the subscribed callback as a Node-API thread-safe function.
// Any thread may raise an event; the callback always runs on the script thread.
#pragma once

#include <node_api.h>

#include <memory>

namespace addon {

enum class EventKind {
  ScreenLock,
  HeartbeatLost,
  HeartbeatRecovered,
  TargetWindowLost,
  CallEnd,
  StartSession,
  ReceiverDetected,
  WindowList,
  VirtualMonitorAdded,
  InitDone,
  kCount,
};

// What a raise carries to the script thread; turned into the callback's one argument there.
class EventPayload {
 public:
  virtual ~EventPayload() = default;
  virtual napi_value ToScript(napi_env env) const = 0;
};

// Once per module load: stops every raise before the engine tears its thread-safe functions down, so SDK
// threads that report late are dropped instead of reaching freed functions.
void InstallEventTeardown(napi_env env);

// Makes `callback` the slot's function; a function subscribed before is released. The slot does not keep the
// process alive. With `holdUntilDelivered`, the process stays alive until this subscription's first event has
// been delivered: for one-shot answers to the script's own request.
void Subscribe(napi_env env, EventKind kind, napi_value callback, bool holdUntilDelivered = false);

// Hands the payload to the script thread; false when the event is dropped (no subscription, or the engine is
// shutting down).
bool Raise(EventKind kind, std::unique_ptr<EventPayload> payload);
bool RaiseNumber(EventKind kind, int value);

}  // namespace addon

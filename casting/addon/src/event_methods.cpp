// Subscriptions to the SDK's events and receiver detection.
#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/methods.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"
#include "casting/addon/src/server_detection.h"

namespace addon::methods {
namespace {

napi_value SubscribeOnly(napi_env env, napi_callback_info info, const char* method, EventKind kind) {
  ScriptArgs args(env, info, method);
  napi_value callback = args.Function(0, "callback");
  if (!args.ok()) return nullptr;
  Subscribe(env, kind, callback);
  return Number(env, 0);
}

}  // namespace

napi_value startListenScreenLockEvent(napi_env env, napi_callback_info info) {
  return SubscribeOnly(env, info, "startListenScreenLockEvent", EventKind::ScreenLock);
}

napi_value detectSessionHeartBeatLost(napi_env env, napi_callback_info info) {
  return SubscribeOnly(env, info, "detectSessionHeartBeatLost", EventKind::HeartbeatLost);
}

napi_value detectSessionHeartbeatRecovered(napi_env env, napi_callback_info info) {
  return SubscribeOnly(env, info, "detectSessionHeartbeatRecovered", EventKind::HeartbeatRecovered);
}

napi_value targetWindowNoExistEvent(napi_env env, napi_callback_info info) {
  return SubscribeOnly(env, info, "targetWindowNoExistEvent", EventKind::TargetWindowLost);
}

napi_value startServerDetecting(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "startServerDetecting");
  const int interval = args.Int(0, "interval");
  napi_value callback = args.Function(1, "callback");
  if (!args.ok()) return nullptr;
  if (interval < 0) {
    napi_throw_type_error(env, nullptr, "startServerDetecting: argument 1 (interval) must not be negative");
    return nullptr;
  }
  SdkBinding* sdk = Bound(&SdkFunctions::OvraStartServerDetecting);
  if (sdk == nullptr) return Number(env, -1);
  Subscribe(env, EventKind::ReceiverDetected, callback);
  if (interval == 0) {
    sdk->fn.OvraStartServerDetecting(sdk->handle);
  } else {
    StartDetectionLoop(sdk, interval);
  }
  return Number(env, 0);
}

napi_value stopServerDetecting(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraStopServerDetecting);
  if (sdk == nullptr) return Number(env, -1);
  StopDetectionLoop();
  sdk->fn.OvraStopServerDetecting(sdk->handle);
  return Number(env, 0);
}

}  // namespace addon::methods

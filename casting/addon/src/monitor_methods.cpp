// The system check and the virtual monitor.
#include <chrono>
#include <thread>

#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/methods.h"
#include "casting/addon/src/os_release.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"

namespace addon::methods {

napi_value detectIsOsSupported(napi_env env, napi_callback_info) {
  return Number(env, CurrentBinding() == nullptr ? 1 : DetectIsOsSupported());
}

napi_value asyncAddVirtualMonitor(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "asyncAddVirtualMonitor");
  napi_value callback = args.Function(0, "callback");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraNewMonitor);
  if (sdk == nullptr) return Number(env, -1);
  Subscribe(env, EventKind::VirtualMonitorAdded, callback, true);
  std::thread([add = sdk->fn.OvraNewMonitor] {
    const bool added = add();
    // The display layout settles before the script looks at it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RaiseNumber(EventKind::VirtualMonitorAdded, added ? 1 : 0);
  }).detach();
  return Number(env, 0);
}

napi_value removeVirtualMonitor(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraDelMonitor);
  return Number(env, sdk != nullptr ? (sdk->fn.OvraDelMonitor() ? 1 : 0) : -1);
}

napi_value queryDriverVersion(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraQueryDriverVersion);
  return Text(env, sdk != nullptr ? sdk->fn.OvraQueryDriverVersion() : "");
}

napi_value detectVirtualDriver(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraEchoTest);
  return Number(env, sdk != nullptr ? (sdk->fn.OvraEchoTest() ? 1 : 0) : -1);
}

napi_value forceExtendMonitor(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraForceExtendMonitor);
  return Number(env, sdk != nullptr ? sdk->fn.OvraForceExtendMonitor() : -1);
}

napi_value forceRestoreMonitor(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraForceRestoreMonitor);
  return Number(env, sdk != nullptr ? sdk->fn.OvraForceRestoreMonitor() : -1);
}

}  // namespace addon::methods

// Reverse control, and the methods the front end calls that have nothing to do on this platform.
#include "casting/addon/src/methods.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"

namespace addon::methods {

napi_value initReverse(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "initReverse");
  const std::string deviceId = args.Text(0, 50, "deviceId");
  const std::string deviceName = args.Text(1, 50, "deviceName");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraInitReverse);
  return Number(env, sdk != nullptr ? sdk->fn.OvraInitReverse(sdk->handle, deviceId.c_str(), deviceName.c_str()) : -1);
}

napi_value openReverse(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraOpenReverse);
  return Number(env, sdk != nullptr ? sdk->fn.OvraOpenReverse(sdk->handle) : -1);
}

napi_value closeReverse(napi_env env, napi_callback_info) {
  if (SdkBinding* sdk = Bound(&SdkFunctions::OvraCloseReverse)) sdk->fn.OvraCloseReverse(sdk->handle);
  return Undefined(env);
}

napi_value registerToReceiver(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "registerToReceiver");
  const std::string targetIp = args.Text(0, 20, "targetIp");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraRegisterToReceiver);
  if (sdk == nullptr) return Number(env, -1);
  sdk->fn.OvraRegisterToReceiver(sdk->handle, targetIp.c_str());
  return Number(env, 0);
}

// No work here; their arguments are not read, so no value can make them fail.
napi_value deployConfig(napi_env env, napi_callback_info) { return Number(env, 0); }
napi_value profileLevel(napi_env env, napi_callback_info) { return Number(env, 0); }
napi_value onSecurityAndPrivacyAccessDenied(napi_env env, napi_callback_info) { return Number(env, 0); }
napi_value showSecurityAndPrivacyScreenCapturePanel(napi_env env, napi_callback_info) { return Undefined(env); }
napi_value showSecurityAndPrivacyMicrophonePanel(napi_env env, napi_callback_info) { return Undefined(env); }
napi_value startConfigAirplayProxyConfiger(napi_env env, napi_callback_info) { return Number(env, 0); }
napi_value startAirplayProxy(napi_env env, napi_callback_info) { return Number(env, 0); }
napi_value stopAirplayProxy(napi_env env, napi_callback_info) { return Undefined(env); }

}  // namespace addon::methods

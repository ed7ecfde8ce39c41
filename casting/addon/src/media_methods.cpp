// Mirroring mode, encoding, screens and audio devices.
#include "casting/addon/src/addon_log.h"
#include "casting/addon/src/methods.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"

namespace addon::methods {
namespace {
constexpr size_t kAudioDeviceNameSize = 128;
}  // namespace

napi_value setMirrorMode(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "setMirrorMode");
  const int mode = args.Int(0, "mode");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSetMirrorMode);
  if (sdk == nullptr) {
    ADDON_LOG("_libContext -1");
    return Number(env, -1);
  }
  ADDON_LOG("SetMirrorMode : %d", mode);
  return Number(env, sdk->fn.OvraSetMirrorMode(sdk->handle, mode));
}

napi_value changeVideoCodecParam(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "changeVideoCodecParam");
  const int width = args.Int(0, "width");
  const int height = args.Int(1, "height");
  const int bitRate = args.Int(2, "bitRate");
  const int frameRate = args.Int(3, "frameRate");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = CurrentBinding();
  if (sdk == nullptr) return Number(env, -1);
  if (frameRate != 0 && sdk->fn.OvraChangeVideoCodecParamEx != nullptr) {
    sdk->fn.OvraChangeVideoCodecParamEx(sdk->handle, width, height, bitRate, frameRate);
  } else if (frameRate == 0 && sdk->fn.OvraChangeVideoCodecParam != nullptr) {
    sdk->fn.OvraChangeVideoCodecParam(sdk->handle, width, height, bitRate);
  }
  return Number(env, 0);
}

napi_value setSceneConfig(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "setSceneConfig");
  const std::string scene = args.Text(0, 4096, "sceneConfig");
  if (!args.ok()) return nullptr;
  ADDON_LOG("sceneConfig  :%s", scene.c_str());
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSetEncodeSceneConfig);
  if (sdk == nullptr) return Number(env, -1);
  sdk->fn.OvraSetEncodeSceneConfig(sdk->handle, scene.c_str());
  return Number(env, 0);
}

// The front end reads -1 from both pause and resume whatever the SDK answers.
napi_value pauseMedia(napi_env env, napi_callback_info) {
  if (SdkBinding* sdk = Bound(&SdkFunctions::OvraPauseMedia)) sdk->fn.OvraPauseMedia(sdk->handle);
  return Number(env, -1);
}

napi_value resumeMedia(napi_env env, napi_callback_info) {
  if (SdkBinding* sdk = Bound(&SdkFunctions::OvraResumeMedia)) sdk->fn.OvraResumeMedia(sdk->handle);
  return Number(env, -1);
}

napi_value setScreen(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "setScreen");
  const int screen = args.Int(0, "screen");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSetScreen);
  if (sdk == nullptr) {
    ADDON_LOG("_libContext -1");
    return Number(env, -1);
  }
  ADDON_LOG(" SetScreen : %d", screen);
  const int result = sdk->fn.OvraSetScreen(sdk->handle, screen);
  ADDON_LOG("SetScreen : %d, rt: %d", screen, result);
  return Number(env, result);
}

napi_value getScreenCount(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraScreenCount);
  return Number(env, sdk != nullptr && sdk->handle != nullptr ? sdk->fn.OvraScreenCount(sdk->handle) : 0);
}

napi_value getAudioDeviceCount(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraMicphoneCount);
  return Number(env, sdk != nullptr && sdk->handle != nullptr ? sdk->fn.OvraMicphoneCount(sdk->handle) : 0);
}

napi_value getAudioDeviceName(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "getAudioDeviceName");
  const int index = args.Int(0, "index");
  if (!args.ok()) return nullptr;
  char name[kAudioDeviceNameSize] = {};
  SdkBinding* sdk = Bound(&SdkFunctions::OvraMicphoneName);
  if (sdk != nullptr && sdk->handle != nullptr) sdk->fn.OvraMicphoneName(sdk->handle, index, name);
  name[sizeof(name) - 1] = '\0';
  return Text(env, name);
}

napi_value selectAudioDevice(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "selectAudioDevice");
  const int index = args.Int(0, "index");
  if (!args.ok()) return nullptr;
  ADDON_LOG(" SelectAudioDevice : ");
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSelectMicphone);
  const int result = sdk != nullptr ? sdk->fn.OvraSelectMicphone(sdk->handle, index) : -1;
  ADDON_LOG(" SelectAudioDevice ");
  return Number(env, result);
}

napi_value setLocalPlayDeviceMute(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "setLocalPlayDeviceMute");
  const int status = args.Int(0, "status");
  if (!args.ok()) return nullptr;
  ADDON_LOG(" SetLocalPlayDeviceMute : ");
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSetLocalPlayDeviceMute);
  const int result = sdk != nullptr ? sdk->fn.OvraSetLocalPlayDeviceMute(sdk->handle, status) : -1;
  ADDON_LOG(" SetLocalPlayDeviceMute ");
  return Number(env, result);
}

}  // namespace addon::methods

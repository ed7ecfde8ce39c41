// Initialisation, the log level and the casting session.
#include <cstdint>
#include <thread>

#include "casting/addon/src/addon_log.h"
#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/log_level.h"
#include "casting/addon/src/methods.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"

namespace addon::methods {
namespace {

enum class InitBuffers { Script, Async };

// The seven initialisation values; the asynchronous form reads the device name into a larger buffer.
InitArgs ReadInitArgs(ScriptArgs& args, InitBuffers buffers) {
  InitArgs init;
  init.logDirectory = args.Text(0, 120, "logDirectory");
  init.deviceName = args.Text(1, buffers == InitBuffers::Async ? 60 : 20, "deviceName");
  init.heartbeatAttempts = args.Int(2, "heartbeatAttempts");
  init.heartbeatInterval = args.Int(3, "heartbeatInterval");
  init.uuid = args.Text(4, 60, "uuid");
  init.encodeSceneConf = args.Text(5, 4096, "encodeSceneConf");
  init.encoderExtConf = args.Text(6, 1024, "encoderExtConf");
  return init;
}

}  // namespace

napi_value dump(napi_env env, napi_callback_info) { return Undefined(env); }

napi_value initVuRev(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "initVuRev");
  const InitArgs init = ReadInitArgs(args, InitBuffers::Script);
  if (!args.ok()) return nullptr;
  BindSdk(init, "", false);
  return Undefined(env);
}

napi_value asyncInitVuRev(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "asyncInitVuRev");
  InitArgs init = ReadInitArgs(args, InitBuffers::Async);
  napi_value callback = args.Function(7, "callback");
  if (!args.ok()) return nullptr;
  // The script hears the outcome even when nothing else keeps its process alive meanwhile.
  Subscribe(env, EventKind::InitDone, callback, true);
  std::thread([init = std::move(init)] { BindSdk(init, "", true); }).detach();
  return Undefined(env);
}

napi_value setLoglevel(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "setLoglevel");
  const int level = args.Int(0, "level");
  const std::string path = args.Text(1, 260, "propertiesPath");
  if (!args.ok()) return nullptr;
  return Number(env, WriteLoggerLevel(path, level));
}

napi_value startOvraSession(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "startOvraSession");
  const std::string ip = args.Text(0, 30, "ip");
  const int port = args.Int(1, "port");
  const std::string pin = args.Text(2, 10, "pin");
  const int ft = args.Int(3, "ft");
  const int remoteMaxResolution = args.Int(4, "remoteMaxResolution");
  const std::string deviceName = args.Text(5, 120, "deviceName");
  const std::string externMsg = args.Text(6, 120, "externMsg");
  napi_value onCallEnd = args.Function(7, "onCallEnd");
  napi_value onStartSession = args.Function(8, "onStartSession");
  if (!args.ok()) return nullptr;
  ADDON_LOG("StartOvraSession ip: %s port: %d ft: %d deviceName: %s", ip.c_str(), port, ft, deviceName.c_str());
  SdkBinding* sdk = Bound(&SdkFunctions::OvraLogin);
  if (sdk == nullptr || sdk->fn.OvraStartMirror == nullptr) return Number(env, -1);
  Subscribe(env, EventKind::CallEnd, onCallEnd);
  Subscribe(env, EventKind::StartSession, onStartSession);
  const int limits[2] = {ft, remoteMaxResolution};
  // The port's low 16 bits, as the receiver's port field holds them.
  const int result = sdk->fn.OvraLogin(sdk->handle, ip.c_str(), static_cast<uint16_t>(port), pin.c_str(),
                                       deviceName.c_str(), externMsg.c_str(), limits);
  RaiseNumber(EventKind::StartSession, result);
  if (result != 0) return Number(env, result);
  return Number(env, sdk->fn.OvraStartMirror(sdk->handle));
}

napi_value stopOvraSession(napi_env env, napi_callback_info) {
  ADDON_LOG("StopOvraSession ");
  SdkBinding* sdk = Bound(&SdkFunctions::OvraStopMirror);
  return Number(env, sdk != nullptr ? sdk->fn.OvraStopMirror(sdk->handle) : -1);
}

napi_value enableWeakNetwork(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "enableWeakNetwork");
  const bool enable = args.Flag(0, "flag");
  if (!args.ok()) return nullptr;
  ADDON_LOG("enableWeakNetwork :%d", enable ? 1 : 0);
  SdkBinding* sdk = Bound(&SdkFunctions::OvraEnableWeakNetworkFt);
  return Number(env, sdk != nullptr ? sdk->fn.OvraEnableWeakNetworkFt(sdk->handle, enable) : -1);
}

napi_value destroyDravik(napi_env env, napi_callback_info) {
  // The sender stays: the SDK keeps it until the next creation, and the binding keeps its handle.
  if (SdkBinding* sdk = Bound(&SdkFunctions::OvraDestoryDravikIntf)) sdk->fn.OvraDestoryDravikIntf();
  return Undefined(env);
}

}  // namespace addon::methods

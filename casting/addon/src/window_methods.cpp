// Windows to cast and their icon files.
#include <cstdio>
#include <memory>
#include <vector>

#include "casting/addon/src/addon_log.h"
#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/icon_files.h"
#include "casting/addon/src/methods.h"
#include "casting/addon/src/script_args.h"
#include "casting/addon/src/sdk_binding.h"
#include "casting/addon/src/window_list_event.h"

namespace addon::methods {

napi_value selectWindow(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "selectWindow");
  const int windowId = args.Int(0, "windowId");
  if (!args.ok()) return nullptr;
  SdkBinding* sdk = Bound(&SdkFunctions::OvraSelectWindow);
  if (sdk == nullptr) {
    ADDON_LOG("SelectWindow _libContext: -1");
    return Number(env, -1);
  }
  return Number(env, sdk->fn.OvraSelectWindow(sdk->handle, windowId));
}

napi_value deleteIcoFile(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "deleteIcoFile");
  const std::string pattern = args.Text(0, 100, "pattern");
  if (!args.ok()) return nullptr;
  if (CurrentBinding() == nullptr) return Number(env, -1);
  return Number(env, DeleteIconFiles(pattern));
}

napi_value getWindowCount(napi_env env, napi_callback_info) {
  SdkBinding* sdk = Bound(&SdkFunctions::OvraGetWindowList);
  if (sdk == nullptr) return Number(env, -1);
  // Zero-filled records the SDK may fill; it reads the list of their addresses.
  std::vector<PipraWindowRecord> records(kMaxListedWindows);
  std::vector<PipraWindowRecord*> addresses;
  for (PipraWindowRecord& record : records) addresses.push_back(&record);
  return Number(env, sdk->fn.OvraGetWindowList(sdk->handle, reinterpret_cast<intptr_t>(addresses.data())));
}

napi_value asyncGetWindowList(napi_env env, napi_callback_info info) {
  ScriptArgs args(env, info, "asyncGetWindowList");
  const std::string iconDirectory = args.Text(0, 120, "iconDirectory");
  napi_value callback = args.Function(1, "callback");
  if (!args.ok()) return nullptr;
  std::printf("OnAsyncGetWindowList\n");
  std::fflush(stdout);
  SdkBinding* sdk = Bound(&SdkFunctions::OvraasyncWindowList);
  if (sdk == nullptr) return Number(env, -1);
  RememberIconFolder(iconDirectory);
  Subscribe(env, EventKind::WindowList, callback);
  return Number(env, sdk->fn.OvraasyncWindowList(sdk->handle));
}

}  // namespace addon::methods

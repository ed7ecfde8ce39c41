// The run-time binding to the SDK library: where it is looked for, the functions looked up in it, and the one
// sender it creates with a creation record that lives as long as the sender's handle.
#pragma once

#include <string>

#include "casting/addon/src/library_folder.h"
#include "casting/addon/src/sdk_functions.h"
#include "ovra_sender.h"

namespace addon {

struct SdkBinding {
  SdkFunctions fn;
  OvraHandle handle = nullptr;
};

struct InitArgs {
  std::string logDirectory;
  std::string deviceName;
  int heartbeatAttempts = 0;
  int heartbeatInterval = 0;
  std::string uuid;
  std::string encodeSceneConf;
  std::string encoderExtConf;
};

// The binding, or null while no initialisation has succeeded ("no binding"). It is never freed: the SDK keeps
// the callback tables and creation record it points to, and its threads may report until the process ends.
SdkBinding* CurrentBinding();

// Loads the library from `sdkFolder` + kSdkPlatformFolder, or, with an empty folder, from the host's folder
// (the current directory inside node or electron); when that folder has no library, from the installed SDK's
// folder beside the addon's (InstalledSdkFolder). Looks every function up and creates the sender unless one
// exists. On failure the binding is dropped. With `async`, the initialisation event carries the outcome: 0
// on success, -1 on failure.
bool BindSdk(const InitArgs& args, const std::string& sdkFolder, bool async);

// The binding when it is present and the library has the function in `slot`; null means the method answers
// as without a binding, so a missing function is never called.
template <typename F>
SdkBinding* Bound(F SdkFunctions::*slot) {
  SdkBinding* binding = CurrentBinding();
  return binding != nullptr && binding->fn.*slot != nullptr ? binding : nullptr;
}

}  // namespace addon

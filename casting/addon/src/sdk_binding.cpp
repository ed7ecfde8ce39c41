#include "casting/addon/src/sdk_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "casting/addon/src/addon_log.h"
#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/sdk_callbacks.h"

namespace addon {
namespace {

constexpr size_t kMaxPathText = 500;
constexpr const char* kVersion = "V2.1.1";

// The creation record and the texts it points to, kept for the life of the handle: the SDK holds on to the
// callback tables, and nothing says it copies the texts.
struct CreationRecord {
  std::string logDirectory, deviceName, uuid, encodeSceneConf, encoderExtConf;
  OvraCreatePara para{};
};

struct BindingState {
  std::mutex mutex;  // one initialisation at a time, the script's or an asynchronous one
  SdkBinding binding;
  CreationRecord record;
  std::atomic<bool> present{false};
};

BindingState& State() {
  static BindingState* state = new BindingState();  // never destroyed: SDK threads outlive static teardown
  return *state;
}

std::string Cut(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::string ReadHostProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  return length > 0 ? Cut(std::string(path, static_cast<size_t>(length)), kMaxPathText) : "";
}

std::string ReadCurrentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof(path)) != nullptr ? Cut(path, kMaxPathText) : "";
}

void LookUp(void* library, SdkFunctions& fn) {
#define ADDON_SDK_LOOKUP(name, type) fn.name = reinterpret_cast<type>(dlsym(library, #name));
  ADDON_SDK_FUNCTIONS(ADDON_SDK_LOOKUP)
#undef ADDON_SDK_LOOKUP
}

void FillRecord(CreationRecord& record, const InitArgs& args) {
  record.logDirectory = args.logDirectory;
  record.deviceName = args.deviceName;
  record.uuid = args.uuid;
  record.encodeSceneConf = args.encodeSceneConf;
  record.encoderExtConf = args.encoderExtConf;
  OvraCreatePara& para = record.para;
  para = OvraCreatePara{};
  para.callbacks = AddonCallbacks();
  para.logDir = record.logDirectory.c_str();
  para.deviceName = record.deviceName.c_str();
  para.senderId = record.uuid.c_str();
  para.macAddr = "";
  para.customInfo = "";
  para.weakNetFt = true;
  para.heartbeatInterval = args.heartbeatInterval;
  para.heartbeatLostWarn = args.heartbeatAttempts;
  para.heartbeatLostMax = 15;
  para.encodeSceneConfig = record.encodeSceneConf.c_str();
  para.encoderExtConfig = record.encoderExtConf.c_str();
  para.reverseCallbacks = AddonReverseCallbacks();
}

// The addon's own file, followed through links to where it really is.
std::string ReadAddonPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ReadAddonPath), &info) == 0 || info.dli_fname == nullptr) return "";
  char path[PATH_MAX];
  return realpath(info.dli_fname, path) != nullptr ? path : "";
}

// The host's folder when it holds the library, else the installed SDK's folder (when the addon knows it).
std::string LibraryPath(const std::string& hostFolder) {
  const std::string hostPath = hostFolder + "/" + kSdkLibraryName;
  if (access(hostPath.c_str(), F_OK) == 0) return hostPath;
  const std::string installed = InstalledSdkFolder(ReadAddonPath());
  if (installed.empty()) return hostPath;
  ADDON_LOG("lib_path3   %s (none in %s)", installed.c_str(), hostFolder.c_str());
  return installed + "/" + kSdkLibraryName;
}

bool Bind(BindingState& state, const InitArgs& args, const std::string& sdkFolder) {
  std::string folder;
  if (!sdkFolder.empty()) {
    folder = sdkFolder + Cut(kSdkPlatformFolder, 30);
    ADDON_LOG("lib_path2 %s", folder.c_str());
  } else {
    folder = HostLibraryFolder(ReadHostProgram(), ReadCurrentDirectory());
    ADDON_LOG("lib_path1   %s", folder.c_str());
  }
  // By full path: the library's own dependencies are found through its run path, as SetDllDirectory would.
  const std::string path = LibraryPath(folder);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (path.rfind(folder + "/", 0) == 0) {
      ADDON_LOG("the SDK library cannot be loaded: %s", dlerror());
    } else {
      ADDON_LOG("no SDK library in %s, and the installed SDK's cannot be loaded: %s", folder.c_str(), dlerror());
    }
    return false;
  }
  ADDON_LOG("ovra_sender_wrapper_dll ");
  SdkBinding& binding = state.binding;
  LookUp(library, binding.fn);
  if (binding.handle == nullptr) {
    if (binding.fn.OvraCreateDravikIntfEx == nullptr) return false;
    FillRecord(state.record, args);
    std::printf("\n\n\n\n\nencodesceneconf *********%s\n\n\n\n", state.record.encodeSceneConf.c_str());
    std::fflush(stdout);
    binding.handle = binding.fn.OvraCreateDravikIntfEx(&state.record.para);
  }
  if (binding.handle == nullptr) return false;
  ADDON_LOG("init success");
  ADDON_LOG("version: %s", kVersion);
  return true;
}

}  // namespace

SdkBinding* CurrentBinding() {
  BindingState& state = State();
  return state.present.load(std::memory_order_acquire) ? &state.binding : nullptr;
}

bool BindSdk(const InitArgs& args, const std::string& sdkFolder, bool async) {
  BindingState& state = State();
  bool bound;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    bound = Bind(state, args, sdkFolder);
    state.present.store(bound, std::memory_order_release);
  }
  if (async) RaiseNumber(EventKind::InitDone, bound ? 0 : -1);
  return bound;
}

}  // namespace addon

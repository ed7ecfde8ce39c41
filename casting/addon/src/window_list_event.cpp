#include "casting/addon/src/window_list_event.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/icon_files.h"
#include "casting/addon/src/napi_check.h"

namespace addon {
namespace {

struct IconFolder {
  std::mutex mutex;
  std::string text;
};

IconFolder& Folder() {
  static IconFolder* folder = new IconFolder();  // read by SDK threads until the process ends
  return *folder;
}

struct ListedWindow {
  int32_t id;
  std::string title;
  int32_t iconSize;
};

class WindowListPayload : public EventPayload {
 public:
  explicit WindowListPayload(std::vector<ListedWindow> windows) : windows_(std::move(windows)) {}

  // { windowCount, windowObjArray: { "0": { windowId, windowTitle, windowIconSize }, ... } }: the script
  // front end reads the list as an object with numbered keys, not as an array.
  napi_value ToScript(napi_env env) const override {
    napi_value object, windows, count;
    ADDON_NAPI(napi_create_object(env, &object));
    ADDON_NAPI(napi_create_object(env, &windows));
    ADDON_NAPI(napi_create_int32(env, static_cast<int32_t>(windows_.size()), &count));
    for (size_t i = 0; i < windows_.size(); ++i) {
      napi_value window, id, title, iconSize;
      ADDON_NAPI(napi_create_object(env, &window));
      ADDON_NAPI(napi_create_int32(env, windows_[i].id, &id));
      ADDON_NAPI(napi_create_string_utf8(env, windows_[i].title.data(), windows_[i].title.size(), &title));
      ADDON_NAPI(napi_create_int32(env, windows_[i].iconSize, &iconSize));
      ADDON_NAPI(napi_set_named_property(env, window, "windowId", id));
      ADDON_NAPI(napi_set_named_property(env, window, "windowTitle", title));
      ADDON_NAPI(napi_set_named_property(env, window, "windowIconSize", iconSize));
      ADDON_NAPI(napi_set_named_property(env, windows, std::to_string(i).c_str(), window));
    }
    ADDON_NAPI(napi_set_named_property(env, object, "windowCount", count));
    ADDON_NAPI(napi_set_named_property(env, object, "windowObjArray", windows));
    return object;
  }

 private:
  std::vector<ListedWindow> windows_;
};

}  // namespace

void RememberIconFolder(const std::string& folder) {
  IconFolder& remembered = Folder();
  std::lock_guard<std::mutex> lock(remembered.mutex);
  remembered.text = folder;
}

void OnSdkWindowList(intptr_t list, const int* count) {
  const int n = list != 0 && count != nullptr ? std::clamp(*count, 0, kMaxListedWindows) : 0;
  auto records = std::make_unique<std::vector<PipraWindowRecord>>(static_cast<size_t>(n));
  if (n > 0) std::memcpy(records->data(), reinterpret_cast<const void*>(list), n * sizeof(PipraWindowRecord));
  std::string folder;
  {
    IconFolder& remembered = Folder();
    std::lock_guard<std::mutex> lock(remembered.mutex);
    folder = remembered.text;
  }
  std::thread([records = std::move(records), folder = std::move(folder)] {
    WriteIconFiles(folder, *records);
    std::vector<ListedWindow> windows;
    for (const PipraWindowRecord& record : *records) {
      windows.push_back({record.windowId, std::string(record.title, strnlen(record.title, sizeof(record.title))),
                         record.iconSize});
    }
    Raise(EventKind::WindowList, std::make_unique<WindowListPayload>(std::move(windows)));
  }).detach();
}

}  // namespace addon

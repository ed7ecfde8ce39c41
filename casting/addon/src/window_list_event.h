// The window-list event: the SDK's window records copied, their icons written to files, then the script told.
#pragma once

#include <cstdint>
#include <string>

namespace addon {

constexpr int kMaxListedWindows = 50;

// The folder text icon file names start with, from the latest asyncGetWindowList.
void RememberIconFolder(const std::string& folder);

// The SDK's window-list entry: `list` is the address of `*count` contiguous window records, valid during the
// call. At most kMaxListedWindows are kept. The icon files are written on a thread of their own, and the event
// is raised once they exist, so the script can open them when it hears of them.
void OnSdkWindowList(intptr_t list, const int* count);

}  // namespace addon

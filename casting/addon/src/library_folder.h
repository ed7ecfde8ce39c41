// Where the addon looks for the SDK library.
#pragma once

#include <string>

namespace addon {

// The folder below the host's folder that holds the SDK library on this platform.
inline constexpr const char* kSdkPlatformFolder = "VuREV/linux/lib_64";
inline constexpr const char* kSdkLibraryName = "libovra_sender_wrapper.so";

// The folder the library is loaded from: the host program's folder, or the current directory when the host is
// node or electron (whose own folder is the engine's, not the application's).
std::string HostLibraryFolder(const std::string& hostProgram, const std::string& currentDirectory);

}  // namespace addon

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

// The folder the install puts the SDK library in, seen from the installed addon's own path: the addon lives in
// a folder of its own (lib/ovra-cast-kit) beside the SDK's libraries (lib). Derived from where the addon is
// rather than from the configured prefix, so a tree installed with another --prefix or moved still finds it.
// Empty when the path has no parent folder above the addon's.
std::string InstalledSdkFolder(const std::string& addonPath);

}  // namespace addon

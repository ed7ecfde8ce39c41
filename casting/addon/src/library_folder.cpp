#include "casting/addon/src/library_folder.h"

namespace addon {

std::string HostLibraryFolder(const std::string& hostProgram, const std::string& currentDirectory) {
  const size_t slash = hostProgram.rfind('/');
  const std::string name = slash == std::string::npos ? hostProgram : hostProgram.substr(slash + 1);
  const bool scriptEngine = name.find("node") != std::string::npos || name.find("electron") != std::string::npos;
  const std::string base =
      scriptEngine || slash == std::string::npos ? currentDirectory : hostProgram.substr(0, slash);
  return base + "/" + kSdkPlatformFolder;
}

std::string InstalledSdkFolder(const std::string& addonPath) {
  const size_t file = addonPath.rfind('/');
  if (file == std::string::npos || file == 0) return "";
  const size_t folder = addonPath.rfind('/', file - 1);
  if (folder == std::string::npos) return "";
  return folder == 0 ? "/" : addonPath.substr(0, folder);
}

}  // namespace addon

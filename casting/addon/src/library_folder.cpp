#include "library_folder.h"

namespace addon {

std::string HostLibraryFolder(const std::string& hostProgram, const std::string& currentDirectory) {
  const size_t slash = hostProgram.rfind('/');
  const std::string name = slash == std::string::npos ? hostProgram : hostProgram.substr(slash + 1);
  const bool scriptEngine = name.find("node") != std::string::npos || name.find("electron") != std::string::npos;
  const std::string base =
      scriptEngine || slash == std::string::npos ? currentDirectory : hostProgram.substr(0, slash);
  return base + "/" + kSdkPlatformFolder;
}

}  // namespace addon

#include "casting/addon/src/icon_files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace addon {

void WriteIconFiles(const std::string& folder, const std::vector<PipraWindowRecord>& windows) {
  for (const PipraWindowRecord& window : windows) {
    const std::string path = folder + std::to_string(window.windowId) + ".png";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) continue;
    // A size outside the icon field is the SDK's fault; never read past the record for it.
    const size_t size = static_cast<size_t>(std::clamp<int32_t>(window.iconSize, 0, sizeof(window.icon)));
    std::fwrite(window.icon, 1, size, file.get());
  }
}

int DeleteIconFiles(const std::string& pattern) {
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir || namePattern.empty()) return -1;
  int matched = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || fnmatch(namePattern.c_str(), name.c_str(), 0) != 0) continue;
    const std::string path = folder + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;  // folders and links stay
    if (matched++ == 0) {
      std::printf("%s\n", name.c_str());
      std::fflush(stdout);
    }
    unlink(path.c_str());
  }
  return matched > 0 ? 0 : -1;
}

}  // namespace addon

#pragma once
// What the build stamps into strell: the five build strings, the version text and the banner.
#include <string>

namespace strell {

struct BuildStrings {
  std::string version{};
  std::string tag{};
  std::string commit{};
  std::string branch{};
  std::string buildTime{};
};

// The strings this binary was built with (STRELL_VERSION, STRELL_TAG, STRELL_COMMIT, STRELL_BRANCH,
// STRELL_BUILD_TIME at configure time); each is empty unless the build set it.
const BuildStrings& ThisBuild();

// "tag(version/buildTime)", the text the --version flag prints.
std::string VersionText(const BuildStrings& build);

// The six lines printed by --verbose; the second names the compiler that built this binary.
std::string VersionBanner(const BuildStrings& build);

}  // namespace strell

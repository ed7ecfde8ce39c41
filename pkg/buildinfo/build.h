#pragma once
// What the build stamps into both programs: the five build strings, the version text, the banner and
// the labels of the *_build_info metric.
#include <string>
#include <utility>
#include <vector>

namespace buildinfo {

struct BuildStrings {
  std::string version{};
  std::string tag{};
  std::string commit{};
  std::string branch{};
  std::string buildTime{};
};

// The strings this binary was built with: the project's version, and git's describe, commit, branch
// and commit time (or SOURCE_DATE_EPOCH) at build time; outside a git checkout, the STRELL_TAG,
// STRELL_COMMIT, STRELL_BRANCH and STRELL_BUILD_TIME cache variables (generated build_strings.cpp).
const BuildStrings& ThisBuild();

// "tag(version/buildTime)", the text the --version flag prints.
std::string VersionText(const BuildStrings& build);

// The six lines printed by --verbose; the second names the compiler that built this binary.
std::string VersionBanner(const BuildStrings& build);

// The strings as labels of a "*_build_info" gauge: version, tag, commit, branch, build_time.
std::vector<std::pair<std::string, std::string>> InfoLabels(const BuildStrings& build);

}  // namespace buildinfo

#include "pkg/buildinfo/build.h"

#include "pkg/util/error.h"

namespace buildinfo {
namespace {

// The compiler line of the banner, padded like the "quarn" line above it.
#if defined(__clang__)
constexpr const char* kToolchainLine = "clang   version: " __clang_version__ "\n";
#elif defined(__GNUC__)
constexpr const char* kToolchainLine = "gcc     version: " __VERSION__ "\n";
#else
constexpr const char* kToolchainLine = "c++     version: unknown\n";
#endif

}  // namespace

std::string VersionText(const BuildStrings& build) {
  return util::Sprintf("%s(%s/%s)", build.tag.c_str(), build.version.c_str(), build.buildTime.c_str());
}

std::string VersionBanner(const BuildStrings& build) {
  return util::Sprintf("quarn   version: %s\n", build.version.c_str()) + kToolchainLine +
         util::Sprintf("git   commit:  %s\n", build.commit.c_str()) +
         util::Sprintf("git   tag:     %s\n", build.tag.c_str()) +
         util::Sprintf("git   branch:  %s\n", build.branch.c_str()) +
         util::Sprintf("build time:    %s\n", build.buildTime.c_str());
}

std::vector<std::pair<std::string, std::string>> InfoLabels(const BuildStrings& build) {
  return {{"version", build.version},
          {"tag", build.tag},
          {"commit", build.commit},
          {"branch", build.branch},
          {"build_time", build.buildTime}};
}

}  // namespace buildinfo

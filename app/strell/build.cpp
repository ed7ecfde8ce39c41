/*
 * Collects the version strings that the build may define as macros, and formats them as a short
 * line or a banner. A macro left undefined becomes an empty string, so the code compiles without
 * it. The formatters take the strings as a parameter; the banner's compiler line alone is fixed at
 * compile time.
 */
#include "app/strell/build.h"

#include "pkg/util/error.h"

#ifndef STRELL_VERSION
#define STRELL_VERSION ""
#endif
#ifndef STRELL_TAG
#define STRELL_TAG ""
#endif
#ifndef STRELL_COMMIT
#define STRELL_COMMIT ""
#endif
#ifndef STRELL_BRANCH
#define STRELL_BRANCH ""
#endif
#ifndef STRELL_BUILD_TIME
#define STRELL_BUILD_TIME ""
#endif

namespace strell {
namespace {

// The compiler line of the banner, padded like the "quarn" line above it.
#if defined(__clang__)
constexpr const char* kToolchainLine = "clang   version: " __clang_version__ "\n";
#elif defined(__GNUC__)
// Clang defines __GNUC__ too, so it has to be tested first.
constexpr const char* kToolchainLine = "gcc     version: " __VERSION__ "\n";
#else
constexpr const char* kToolchainLine = "c++     version: unknown\n";
#endif

}  // namespace

const BuildStrings& ThisBuild() {
  static const BuildStrings build{STRELL_VERSION, STRELL_TAG, STRELL_COMMIT, STRELL_BRANCH, STRELL_BUILD_TIME};
  return build;
}

std::string VersionText(const BuildStrings& build) {
  // Tag "v1", version "2" and time "t" give "v1(2/t)"; with all three empty, "(/)" is left.
  return util::Sprintf("%s(%s/%s)", build.tag.c_str(), build.version.c_str(), build.buildTime.c_str());
}

std::string VersionBanner(const BuildStrings& build) {
  return util::Sprintf("quarn   version: %s\n", build.version.c_str()) + kToolchainLine +
         util::Sprintf("git   commit:  %s\n", build.commit.c_str()) +
         util::Sprintf("git   tag:     %s\n", build.tag.c_str()) +
         util::Sprintf("git   branch:  %s\n", build.branch.c_str()) +
         util::Sprintf("build time:    %s\n", build.buildTime.c_str());
}

}  // namespace strell

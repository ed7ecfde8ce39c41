// The addon's pieces that need no script engine: where the SDK library is looked for and the release rule.
#include <gtest/gtest.h>

#include "casting/addon/src/library_folder.h"
#include "casting/addon/src/os_release.h"

namespace {

TEST(HostLibraryFolder, IsBesideTheProgramUnlessTheHostIsTheScriptEngine) {
  const struct {
    const char* program;
    const char* expected;
  } cases[] = {
      {"/opt/App/tool", "/opt/App/VuREV/linux/lib_64"},
      {"/usr/bin/node", "/work/app/VuREV/linux/lib_64"},
      {"/opt/Front/electron", "/work/app/VuREV/linux/lib_64"},
      {"/opt/nodeapps/front", "/opt/nodeapps/VuREV/linux/lib_64"},  // only the program's own name counts
      {"", "/work/app/VuREV/linux/lib_64"},                         // unknown program: the current directory
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, addon::HostLibraryFolder(c.program, "/work/app")) << c.program;
}

TEST(InstalledSdkFolder, IsTheParentOfTheAddonsFolder) {
  const struct {
    const char* addon;
    const char* expected;
  } cases[] = {
      {"/usr/lib/ovra-cast-kit/ovra_project_addon.node", "/usr/lib"},
      {"/tmp/p/lib/ovra-cast-kit/ovra_project_addon.node", "/tmp/p/lib"},
      {"/ovra-cast-kit/ovra_project_addon.node", "/"},
      {"/ovra_project_addon.node", ""},  // no folder above the addon's
      {"ovra_project_addon.node", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, addon::InstalledSdkFolder(c.addon)) << c.addon;
}

TEST(KernelReleaseId, IsMajorTimesHundredPlusMinor) {
  const struct {
    const char* release;
    int id;
  } cases[] = {{"6.1.0-28-amd64", 601}, {"5.10.0", 510}, {"5.9.16-generic", 509}, {"4.19", 419},
               {"6", -1},               {"", -1},        {"x.1", -1},             {"6-1", -1}};
  for (const auto& c : cases) EXPECT_EQ(c.id, addon::KernelReleaseId(c.release)) << c.release;
}

}  // namespace

// The shared library as the SDK sees it: one export, reached by name, which prepares the log folder first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "dravik_intf.h"
#include "testing/exported_symbols.h"

namespace {

namespace fs = std::filesystem;

using CreateDravik = DravikIntf* (*)(const DravikPara*);

CreateDravik LoadFactory() {
  // Never unloaded: the responder thread and the protocol stack's context outlive one object.
  void* library = dlopen(DRAVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<CreateDravik>(dlsym(library, "createDravik"));
}

DravikPara Para(const char* logDir) {
  return DravikPara{nullptr, false, logDir, "test-sender", nullptr, 3840, 2160, nullptr, nullptr, nullptr};
}

TEST(DravikLibrary, ExportsOnlyTheFactory) {
  EXPECT_EQ(casting_testing::ExportedSymbols(DRAVIK_LIBRARY), std::set<std::string>{"createDravik"});
}

TEST(DravikLibrary, CreationPreparesTheLogFolderOrFailsWithoutCuttingIt) {
  unsetenv("DISPLAY");  // no display: creation still succeeds with one screen
  CreateDravik create = LoadFactory();
  ASSERT_NE(create, nullptr) << dlerror();
  const fs::path root = fs::temp_directory_path() / ("create_dravik_" + std::to_string(getpid()));
  fs::remove_all(root);

  const std::string folder = (root / "logs").string();  // no trailing separator: one is added
  const DravikPara para = Para(folder.c_str());
  DravikIntf* host = create(&para);
  ASSERT_NE(host, nullptr);
  std::ifstream in(folder + "/log.properties");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("log4j.appender.nexo_cm.File=" + folder + "/nexo_pcclient.log\n")) << text;
  EXPECT_EQ(1, host->screenCount());
  EXPECT_EQ(0, host->probe(7));
  delete host;

  const std::string tooLong = (root / std::string(250, 'x')).string();
  testing::internal::CaptureStdout();
  const DravikPara refusedPara = Para(tooLong.c_str());
  DravikIntf* refused = create(&refusedPara);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(std::string::npos, out.find("can not create Dravik instance due to GreateCustomLogLoaction failed\n"))
      << out;
  EXPECT_FALSE(fs::exists(tooLong));
  fs::remove_all(root);
}

}  // namespace

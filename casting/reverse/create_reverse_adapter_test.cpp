// The shared library as its host sees it: one export, reached by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "ovra_reverse_intf.h"

namespace {

TEST(OvraReverseLibrary, ExportsOnlyTheFactory) {
  FILE* nm = popen("nm -D --defined-only " OVRA_REVERSE_LIBRARY, "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    symbols.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(symbols, std::set<std::string>{"createReverseAdapter"});
}

TEST(OvraReverseLibrary, FactoryGivesAnAdapterWithoutAChannel) {
  void* library = dlopen(OVRA_REVERSE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create = reinterpret_cast<OvraReverseIntf* (*)()>(dlsym(library, "createReverseAdapter"));
  ASSERT_NE(create, nullptr);
  OvraReverseIntf* adapter = create();
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(adapter->open());  // no channel before init
  adapter->close();
  delete adapter;
  // Not unloaded: the library's context lives for the whole process.
}

}  // namespace

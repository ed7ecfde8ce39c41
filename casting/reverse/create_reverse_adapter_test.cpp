// The shared library as its host sees it: one export, reached by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "casting/reverse/ovra_reverse_itf.h"
#include "casting/testing/exported_symbols.h"

namespace {

TEST(OvraReverseLibrary, ExportsOnlyTheFactory) {
  EXPECT_EQ(casting_testing::ExportedSymbols(OVRA_REVERSE_LIBRARY), std::set<std::string>{"createReverseAdapter"});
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

#include <gtest/gtest.h>

#include "pkg/cipher/block.h"
#include "pkg/cipher/kinds.h"
#include "pkg/cipher/simple/simple.h"

namespace cipher {
namespace {

TEST(Registry, OpensRegisteredKindsByName) {
  RegisterCiphers();
  auto unknown = Open("rc4", "key");
  EXPECT_FALSE(unknown.value);
  EXPECT_EQ(unknown.err.Text(), "not found rc4 in ciphers");

  auto table = Open("simple", simple::kDefaultTableKey);
  ASSERT_FALSE(table.err);
  EXPECT_EQ(table.value->SaltSize(), 256);

  auto badKey = Open("simple", "not base64!");
  EXPECT_EQ(badKey.err.Text(), "invalid key");
}

}  // namespace
}  // namespace cipher

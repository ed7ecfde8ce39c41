#include "casting/control/ctrl/token_digest.h"

#include <gtest/gtest.h>

#include <cctype>

namespace ovra {

namespace {

TEST(TokenDigest, IsMd5OfPrefixTokenSuffixInUpperCaseHex) {
  std::string digest = ovra2TokenDigest("tok-7f3a");
  ASSERT_EQ(32u, digest.size());
  for (char c : digest) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << digest;
  EXPECT_NE("tok-7f3a", digest);
  EXPECT_EQ(digest, ovra2TokenDigest("tok-7f3a"));
  EXPECT_NE(digest, ovra2TokenDigest("tok-7f3b"));
  // MD5("ovra2-tokon" "" "-sign"), computed independently with md5sum.
  EXPECT_EQ("C6F8BDD069845F3086068FE7E562AB93", ovra2TokenDigest(""));
}

TEST(TokenDigest, SessionTokenIsDigestedFromVersionTwo) {
  EXPECT_EQ("t", ovra2SessionToken("t", 0));
  EXPECT_EQ("t", ovra2SessionToken("t", 1));
  EXPECT_EQ(ovra2TokenDigest("t"), ovra2SessionToken("t", 2));
}

}  // namespace

}  // namespace ovra

#include "tools/fake_receiver/receiver_token.h"

#include <gtest/gtest.h>

namespace {

// Known answers computed with md5sum over "ovra2-tokon" + token + "-sign": a changed constant fails here.
TEST(ReceiverToken, DigestIsUpperCaseMd5OfTheConstantsAroundTheToken) {
  EXPECT_EQ("B9839E568BF7D94F604D7C887A803AE8", fake_receiver::tokenDigest("tok-7f3a"));
  EXPECT_EQ("C6F8BDD069845F3086068FE7E562AB93", fake_receiver::tokenDigest(""));
}

TEST(ReceiverToken, DigestIsCarriedFromVersionTwo) {
  EXPECT_EQ("tok-7f3a", fake_receiver::sessionToken("tok-7f3a", 0));
  EXPECT_EQ("tok-7f3a", fake_receiver::sessionToken("tok-7f3a", 1));
  EXPECT_EQ("B9839E568BF7D94F604D7C887A803AE8", fake_receiver::sessionToken("tok-7f3a", 2));
}

}  // namespace

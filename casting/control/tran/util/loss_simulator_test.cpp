#include "casting/control/tran/util/loss_simulator.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {

namespace {

// Which of the first nine datagrams are dropped, as a pattern of 'x' (dropped) and '.'.
std::string pattern(int density) {
  LossSimulator loss(density);
  std::string out;
  for (int i = 0; i < 9; ++i) out += loss.drop() ? 'x' : '.';
  return out;
}

TEST(LossSimulator, DropsTheFirstThenOneInEveryDensity) {
  EXPECT_EQ("xxxxxxxxx", pattern(1));
  EXPECT_EQ("x.x.x.x.x", pattern(2));
  EXPECT_EQ("x..x..x..", pattern(3));
  EXPECT_EQ("x...x...x", pattern(4));
}

}  // namespace

}  // namespace ovra

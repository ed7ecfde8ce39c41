#include "pkg/allocpool/allocator.h"

#include <gtest/gtest.h>

namespace {

TEST(Allocator, GetSizesAndCapacities) {
  struct Case {
    long size;
    size_t len, cap;
  } cases[] = {{0, 0, 0}, {-1, 0, 0}, {65537, 0, 0}, {1, 1, 1}, {3, 3, 4}, {20480, 20480, 32768}, {65536, 65536, 65536}};
  allocpool::Allocator pool;
  for (const auto& c : cases) {
    auto buf = pool.Get(c.size);
    EXPECT_EQ(buf.size(), c.len) << c.size;
    EXPECT_EQ(buf.capacity(), c.cap) << c.size;
  }
}

TEST(Allocator, PutAcceptsOnlyPowerOfTwoCapacities) {
  allocpool::Allocator pool;
  allocpool::Buffer odd;
  odd.reserve(3000);
  EXPECT_EQ(pool.Put(std::move(odd)).Text(), "allocator Put() incorrect buffer size");
  EXPECT_EQ(pool.Put({}).Text(), "allocator Put() incorrect buffer size");
  allocpool::Buffer big;
  big.reserve(131072);
  EXPECT_TRUE(pool.Put(std::move(big)));

  auto buf = pool.Get(20480);
  const uint8_t* storage = buf.data();
  EXPECT_FALSE(pool.Put(std::move(buf)));
  auto again = pool.Get(17000);  // same class: the returned buffer is reused
  EXPECT_EQ(again.data(), storage);
  EXPECT_EQ(again.size(), 17000u);
}

}  // namespace

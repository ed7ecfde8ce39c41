#include "pkg/cipher/aead/salt_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "pkg/cipher/aead/fnv.h"

namespace aead {
namespace {

using Salt = std::array<uint8_t, 32>;

Salt saltOf(uint32_t i) {
  Salt s{};
  for (size_t b = 0; b < 4; ++b) s[b] = static_cast<uint8_t>(i >> (8 * b));
  s[31] = 0xA5;
  return s;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(SaltFilter, FnvMatchesPublishedValues) {
  struct Case {
    std::string data;
    uint64_t fnv1, fnv1a;
  } cases[] = {
      {"", 0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
      {"a", 0xaf63bd4c8601b7beull, 0xaf63dc4c8601ec8cull},
      {"foobar", 0x340d8765a4dda9c2ull, 0x85944171f73967e8ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fnv1_64(bytesOf(c.data)), c.fnv1) << c.data;
    EXPECT_EQ(Fnv1a_64(bytesOf(c.data)), c.fnv1a) << c.data;
  }
}

TEST(SaltFilter, SizesSlots) {
  struct Case {
    int64_t n;
    double p;
    double bytes, k;
  } cases[] = {
      {100000, 0.000001, 359439, 19},  // the default slot: 10 of them make about 3.6 MB
      {10, 0.000001, 35, 19},
      {1, 0.5, 0, 1},      // no byte: refused by the settings
      {1000, 0.7, 92, 0},  // no bit position: refused by the settings
  };
  for (const auto& c : cases) {
    FilterSize size = SizeFilter(c.n, c.p);
    EXPECT_EQ(size.bytes, c.bytes) << c.n << " " << c.p;
    EXPECT_EQ(size.k, c.k) << c.n << " " << c.p;
  }
}

TEST(SaltFilter, ClassicFilterAddsTestsAndResets) {
  classicFilter f(35, 19);
  EXPECT_EQ(f.Size(), 35u);
  for (uint32_t i = 0; i < 5; ++i) f.Add(saltOf(i));
  for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(f.Test(saltOf(i))) << i;
  EXPECT_FALSE(f.Test(saltOf(99)));
  f.Reset();
  for (uint32_t i = 0; i < 5; ++i) EXPECT_FALSE(f.Test(saltOf(i))) << i;
}

// Capacity 20 over 2 slots: each slot takes 11 salts; the 12th moves to slot 1, the 23rd back to
// slot 0, which forgets the first 11.
// A full slot must keep close to its designed false-positive rate, or fresh salts from peers are
// refused as "seen" once the ring fills up.
TEST(SaltFilter, FullSlotKeepsItsFalsePositiveRate) {
  constexpr int64_t kEntries = 20000;
  constexpr double kRate = 1e-4;
  FilterSize size = SizeFilter(kEntries, kRate);
  classicFilter f(static_cast<size_t>(size.bytes), static_cast<int>(size.k));
  std::mt19937_64 random(7);
  auto fresh = [&] {
    Salt s;
    for (auto& b : s) b = static_cast<uint8_t>(random());
    return s;
  };
  for (int64_t i = 0; i < kEntries; ++i) f.Add(fresh());
  int positives = 0;
  constexpr int kTrials = 200000;
  for (int i = 0; i < kTrials; ++i) positives += f.Test(fresh());
  EXPECT_LE(positives, kTrials * kRate * 4) << "observed rate " << double(positives) / kTrials;
}

TEST(SaltFilter, RingRotatesAfterSlotCapacityPlusOne) {
  BloomRing ring(SaltFilterSettings{20, 0.000001, 2});
  for (uint32_t i = 1; i <= 22; ++i) ring.Add(saltOf(i));
  for (uint32_t i = 1; i <= 22; ++i) EXPECT_TRUE(ring.Test(saltOf(i))) << i;
  EXPECT_FALSE(ring.Test(saltOf(23)));

  ring.Add(saltOf(23));
  for (uint32_t i = 1; i <= 11; ++i) EXPECT_FALSE(ring.Test(saltOf(i))) << "forgotten " << i;
  for (uint32_t i = 12; i <= 23; ++i) EXPECT_TRUE(ring.Test(saltOf(i))) << "kept " << i;
}

// The memory is the age of the oldest slot still kept: it reaches back to the ring's start until
// the first slot is cleared, then only to when the slot after it began.
TEST(SaltFilter, RingMemoryIsTheAgeOfItsOldestSlot) {
  using namespace std::chrono_literals;
  BloomRing ring(SaltFilterSettings{20, 0.000001, 2});
  std::this_thread::sleep_for(200ms);
  for (uint32_t i = 1; i <= 12; ++i) ring.Add(saltOf(i));  // the 12th starts slot 1
  EXPECT_GE(ring.Memory(), 200ms) << "slot 0 still holds the first salts";
  for (uint32_t i = 13; i <= 23; ++i) ring.Add(saltOf(i));  // the 23rd clears slot 0
  EXPECT_LT(ring.Memory(), 150ms) << "only slot 1's salts are left, and it began just now";
}

TEST(SaltFilter, RingServesConcurrentSessions) {
  BloomRing ring(SaltFilterSettings{100000, 0.000001, 10});
  std::vector<std::thread> threads;
  std::atomic<int> missing{0};
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 500; ++i) {
        Salt s = saltOf(t * 1000 + i);
        ring.Add(s);
        if (!ring.Test(s)) ++missing;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(missing, 0);
}

// Two copies of one stream arriving at once: exactly one is taken as new.
TEST(SaltFilter, TestAndAddTakesEachSaltOnce) {
  BloomRing ring(SaltFilterSettings{100000, 0.000001, 10});
  for (uint32_t i = 0; i < 200; ++i) {
    std::atomic<int> fresh{0};
    std::vector<std::thread> arrivals;
    for (int t = 0; t < 4; ++t) arrivals.emplace_back([&] { fresh += !ring.TestAndAdd(saltOf(i)); });
    for (auto& th : arrivals) th.join();
    ASSERT_EQ(fresh, 1) << i;
  }
}

using Env = std::map<std::string, std::string>;

util::Result<SaltFilterSettings> parseWith(const Env& env) {
  return ParseSaltFilterSettings([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(SaltFilter, ParsesEnvironment) {
  struct Case {
    Env env;
    SaltFilterSettings want;
  } cases[] = {
      {{}, {1000000, 0.000001, 10}},
      {{{"VEDORIZEZI_SF_CAPACITY", ""}, {"VEDORIZEZI_SF_FPR", ""}, {"VEDORIZEZI_SF_SLOT", ""}},
       {1000000, 0.000001, 10}},
      {{{"VEDORIZEZI_SF_CAPACITY", "1e6"}}, {1000000, 0.000001, 10}},
      {{{"VEDORIZEZI_SF_CAPACITY", "+2.5e3"}}, {2500, 0.000001, 10}},
      {{{"VEDORIZEZI_SF_SLOT", "2.9"}}, {1000000, 0.000001, 2}},
      {{{"VEDORIZEZI_SF_FPR", "1E-3"}}, {1000000, 0.001, 10}},
      {{{"VEDORIZEZI_SF_CAPACITY", "20"}, {"VEDORIZEZI_SF_SLOT", "2"}}, {20, 0.000001, 2}},
      // Off: the other two settings are not used, only parsed.
      {{{"VEDORIZEZI_SF_CAPACITY", "0"}}, {0, 0.000001, 10}},
      {{{"VEDORIZEZI_SF_CAPACITY", "-3"}, {"VEDORIZEZI_SF_SLOT", "0"}, {"VEDORIZEZI_SF_FPR", "7"}}, {0, 0.000001, 10}},
  };
  for (const auto& c : cases) {
    auto got = parseWith(c.env);
    ASSERT_FALSE(got.err) << got.err.Text();
    EXPECT_EQ(got.value.capacity, c.want.capacity);
    if (c.want.capacity > 0) {
      EXPECT_EQ(got.value.fpr, c.want.fpr);
      EXPECT_EQ(got.value.slots, c.want.slots);
    }
  }
}

TEST(SaltFilter, RefusesSettingsWithTheFatalText) {
  struct Case {
    Env env;
    std::string name, value;
  } cases[] = {
      {{{"VEDORIZEZI_SF_FPR", "junk"}}, "VEDORIZEZI_SF_FPR", "junk"},
      {{{"VEDORIZEZI_SF_CAPACITY", "12x"}}, "VEDORIZEZI_SF_CAPACITY", "12x"},
      {{{"VEDORIZEZI_SF_SLOT", " 3"}}, "VEDORIZEZI_SF_SLOT", " 3"},
      {{{"VEDORIZEZI_SF_CAPACITY", "0"}, {"VEDORIZEZI_SF_SLOT", "many"}}, "VEDORIZEZI_SF_SLOT", "many"},
      {{{"VEDORIZEZI_SF_CAPACITY", "1e400"}}, "VEDORIZEZI_SF_CAPACITY", "1e400"},
      {{{"VEDORIZEZI_SF_CAPACITY", "nan"}}, "VEDORIZEZI_SF_CAPACITY", "nan"},
      {{{"VEDORIZEZI_SF_CAPACITY", "inf"}}, "VEDORIZEZI_SF_CAPACITY", "inf"},
      // Values that parse but leave no usable ring.
      {{{"VEDORIZEZI_SF_SLOT", "0.5"}}, "VEDORIZEZI_SF_SLOT", "0.5"},
      {{{"VEDORIZEZI_SF_SLOT", "-2"}}, "VEDORIZEZI_SF_SLOT", "-2"},
      {{{"VEDORIZEZI_SF_FPR", "0"}}, "VEDORIZEZI_SF_FPR", "0"},
      {{{"VEDORIZEZI_SF_FPR", "1"}}, "VEDORIZEZI_SF_FPR", "1"},
      {{{"VEDORIZEZI_SF_FPR", "-0.1"}}, "VEDORIZEZI_SF_FPR", "-0.1"},
      {{{"VEDORIZEZI_SF_FPR", "0.7"}}, "VEDORIZEZI_SF_FPR", "0.7"},     // no bit per salt: all would test as seen
      {{{"VEDORIZEZI_SF_CAPACITY", "5"}}, "VEDORIZEZI_SF_SLOT", "10"},  // more slots than salts
      {{{"VEDORIZEZI_SF_CAPACITY", "2"}, {"VEDORIZEZI_SF_SLOT", "1"}, {"VEDORIZEZI_SF_FPR", "0.5"}},
       "VEDORIZEZI_SF_CAPACITY",
       "2"},  // slots of no byte
  };
  for (const auto& c : cases) {
    auto got = parseWith(c.env);
    EXPECT_EQ(got.err.Text(), "Invalid envrionment `" + c.name + "` setting in saltfilter: " + c.value);
  }
}

}  // namespace
}  // namespace aead

#include "pkg/cipher/simple/substitute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace simple {

// Test names and failure texts show the path's name.
void PrintTo(const SubstitutePath& path, std::ostream* os) { *os << path.name; }

namespace {

// Every path, one test each; a path this CPU lacks is reported as skipped with the reason.
class SubstitutePathTest : public ::testing::TestWithParam<SubstitutePath> {};

// A short failure text instead of both buffers.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
  return "first difference at offset " + std::to_string(at);
}

// What the portable loop computes.
std::vector<uint8_t> lookedUp(std::vector<uint8_t> bytes, const SubstituteTable& table) {
  for (auto& b : bytes) b = table[b];
  return bytes;
}

TEST_P(SubstitutePathTest, MatchesThePortableLoop) {
  const SubstitutePath& path = GetParam();
  if (!path.supported) GTEST_SKIP() << "this CPU lacks " << path.name << ": path not run";

  std::mt19937 rng(7);
  SubstituteTable permutation, repeats;
  std::iota(permutation.begin(), permutation.end(), 0);
  std::shuffle(permutation.begin(), permutation.end(), rng);
  for (auto& b : repeats) b = static_cast<uint8_t>(rng());
  const SubstituteTable* tables[] = {&permutation, &repeats};

  // Lengths around each vector width, from several starts so that loads and stores are unaligned;
  // the bytes around the span must stay as they were.
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 4097};
  const size_t kGuard = 64;
  for (const SubstituteTable* table : tables) {
    for (size_t length : lengths) {
      for (size_t start : {0, 1, 3, 17}) {
        std::vector<uint8_t> buffer(kGuard + start + length + kGuard);
        for (auto& b : buffer) b = static_cast<uint8_t>(rng());
        // Every byte value at least once when the span is long enough, and in several positions.
        for (size_t i = 0; i < length; i += 2) buffer[kGuard + start + i] = static_cast<uint8_t>(i / 2 + length);
        std::vector<uint8_t> expected = buffer;
        auto span = std::span(expected).subspan(kGuard + start, length);
        std::vector<uint8_t> substituted = lookedUp({span.begin(), span.end()}, *table);
        std::copy(substituted.begin(), substituted.end(), span.begin());

        path.fn(std::span(buffer).subspan(kGuard + start, length), *table);
        ASSERT_TRUE(buffer == expected) << firstDifference(buffer, expected) << ", " << path.name << ", length " << length << ", start " << start
                                    << (table == &permutation ? ", permutation" : ", table with repeats");
      }
    }
  }
}

TEST_P(SubstitutePathTest, EveryByteValueInEveryLane) {
  const SubstitutePath& path = GetParam();
  if (!path.supported) GTEST_SKIP() << "this CPU lacks " << path.name << ": path not run";
  // Each value 0..255 passes through each of the 64 positions of the widest vector.
  SubstituteTable table;
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v * 37 + 11);
  std::vector<uint8_t> bytes(256 * 64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 64 + i / 64);
  std::vector<uint8_t> expected = lookedUp(bytes, table);
  path.fn(bytes, table);
  EXPECT_TRUE(bytes == expected) << firstDifference(bytes, expected);
}

std::string pathName(const ::testing::TestParamInfo<SubstitutePath>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Paths, SubstitutePathTest, ::testing::ValuesIn(SubstitutePaths().begin(), SubstitutePaths().end()),
                         pathName);

TEST(Substitute, ListsThePathsRunAndSubstitutesWithTheChosenOne) {
  std::string ran, lacking;
  for (const SubstitutePath& path : SubstitutePaths()) (path.supported ? ran : lacking) += std::string(" ") + path.name;
  RecordProperty("paths_run", ran);
  RecordProperty("paths_lacking", lacking);
  std::printf("substitution paths run on this CPU:%s; lacking:%s\n", ran.c_str(), lacking.empty() ? " none" : lacking.c_str());

  SubstituteTable table;
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(255 - v);
  std::vector<uint8_t> bytes(1000);
  std::iota(bytes.begin(), bytes.end(), 0);
  std::vector<uint8_t> expected = lookedUp(bytes, table);
  Substitute(bytes, table);
  EXPECT_TRUE(bytes == expected) << firstDifference(bytes, expected);
}

}  // namespace
}  // namespace simple

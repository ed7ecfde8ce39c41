/*
 * Feeds safeJsonParse texts at and past its size and depth bounds, along with syntax it tolerates
 * or rejects. The parameterised case judges each text alone; the two plain cases cover the reader
 * that each thread keeps, first across successive texts and then with several threads at work.
 */
#include "casting/base/safe_json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ovra {

namespace {

struct ParseCase {
  const char* name;
  std::string text;
  bool parses;
};

// GoogleTest finds this by argument type and prints the short name in place of a text that may be
// 64 KiB long.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Repeats open depth times, then close as often: nested("[", 2, "]") gives "[[]]". Without close
// the text breaks off at its deepest point.
std::string nested(const std::string& open, int depth, const std::string& close = "") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

class SafeJsonParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SafeJsonParseTest, NeverThrowsAndRefusesWhatIsOutOfBounds) {
  // A value other than null, so that a refusal which cleared it would show.
  Json::Value value(7);
  std::string error;
  bool parsed = false;
  EXPECT_NO_THROW(parsed = safeJsonParse(GetParam().text, value, error));
  EXPECT_EQ(GetParam().parses, parsed) << error;
  if (!parsed) {
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Json::Value(7), value);  // a refused text leaves the value as it was
  }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The two size cases fail for different reasons: 65536 open brackets just pass the
// size check and fail on depth, while the quoted string has 65538 bytes and is refused unread.
INSTANTIATE_TEST_SUITE_P(
    Texts, SafeJsonParseTest,
    ::testing::Values(
        ParseCase{"message", R"({"msg":"notify","seq":1})", true},
        ParseCase{"comments", "{/* why */ \"msg\": /* what */ \"notify\" // end\n}", true},
        ParseCase{"extra_text_after_the_value", R"({"seq":1} trailing)", true},
        ParseCase{"depth_at_the_bound", nested("[", kSafeJsonMaxDepth - 1, "]"), true},
        ParseCase{"open_arrays_1100", nested("[", 1100), false},
        ParseCase{"closed_arrays_1100", nested("[", 1100, "]"), false},
        ParseCase{"nested_objects_1100", nested("{\"a\":", 1100, "}"), false},
        ParseCase{"open_arrays_filling_the_size_bound", nested("[", static_cast<int>(kSafeJsonMaxBytes)), false},
        ParseCase{"over_the_size_bound", "\"" + std::string(kSafeJsonMaxBytes, 'x') + "\"", false},
        ParseCase{"trailing_comma", R"({"seq":1,})", false},
        ParseCase{"empty", "", false}, ParseCase{"broken", "{not json", false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A thread's parses share one reader: a text refused half-way, or one that threw past the depth
// bound, leaves nothing behind for the next text.
TEST(SafeJsonParse, EveryTextIsReadAfresh) {
  // The first text makes JsonCpp throw, which discards the reader; the other two fail by return
  // value and keep it. Both paths must leave the thread able to parse.
  for (const std::string& refused : {nested("[", 1100), std::string(R"({"a":[1,)"), std::string("{not json")}) {
    Json::Value value;
    std::string error;
    EXPECT_FALSE(safeJsonParse(refused, value, error));
    ASSERT_TRUE(safeJsonParse(R"({"msg":"notify","seq":2})", value, error)) << error;
    // error still held the refusal's reason before this parse, so success has to empty it.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Json::Value(2), value["seq"]);
    EXPECT_EQ(2u, value.size());
  }
}

TEST(SafeJsonParse, ThreadsParseAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        Json::Value value;
        std::string error;
        // Every third text is cut short, so refusals and successes alternate on each thread's
        // reader. The number names its thread and round (thread 2, round 5 gives 20005), so a
        // result leaking from another thread would not match.
        const bool good = i % 3 != 0;
        const std::string text = good ? "{\"seq\":" + std::to_string(t * 10000 + i) + "}" : "{\"seq\":";
        if (safeJsonParse(text, value, error) != good || (good && value["seq"].asInt() != t * 10000 + i)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after the joins.
  EXPECT_EQ(std::vector<int>(4, 0), wrong);
}

}  // namespace

}  // namespace ovra

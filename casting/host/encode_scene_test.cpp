// Encode scene parsing, sorting and lookup, including hostile scene texts.
#include "casting/host/encode_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "casting/base/safe_json_parse.h"

namespace {

using ::testing::HasSubstr;

// A scene text with the given elements of "scene_encoder_config".
std::string SceneWith(const std::string& elements) {
  return R"({"scene_name":"test","scene_id":7,"scene_encoder_config":[)" + elements + "]}";
}

struct SizeCase {
  int width;
  int height;
  int bitrate;
};

TEST(DefaultEncodeSceneTest, MapsPictureSizesToBitrates) {
  const auto scene = DefaultEncodeScene();
  ASSERT_NE(scene, nullptr);
  const SizeCase cases[] = {
      {1280, 720, 1500},  {1, 1, 1500},       {1918, 1078, 1500}, {1919, 1079, 2000}, {1920, 1080, 2000},
      // Up to 1922 x 1082 (a minimum is exclusive) no row holds the area: the last row is taken.
      {1921, 1081, 4000}, {1922, 1082, 4000}, {1923, 1082, 3000}, {1920, 1200, 3000}, {2560, 1440, 3000}, {3840, 2160, 4000},
      {3940, 2160, 4000}, {7680, 4320, 4000},
      // No row has a minimum area below zero.
      {0, 0, 4000},
  };
  for (const SizeCase& c : cases) {
    const auto config = scene->lookup(c.width, c.height);
    ASSERT_NE(config, nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(config->bitrate, c.bitrate) << c.width << "x" << c.height;
  }
}

TEST(DefaultEncodeSceneTest, TextFormListsEveryRowInOrder) {
  EXPECT_EQ(DefaultEncodeScene()->toString(),
            "scene_name=default_scene scene_id=255 paras:\n"
            " width:1918 height:1078 bitrate:1500 framerate:15 codec:1 min_width:0 min_height:0 qpmin:0 qpmax:0 gop:10\n"
            " width:1920 height:1080 bitrate:2000 framerate:15 codec:1 min_width:1918 min_height:1078 qpmin:0 qpmax:0 "
            "gop:10\n"
            " width:2560 height:1440 bitrate:3000 framerate:15 codec:1 min_width:1922 min_height:1082 qpmin:0 qpmax:0 "
            "gop:10\n"
            " width:3940 height:2160 bitrate:4000 framerate:15 codec:1 min_width:2562 min_height:1442 qpmin:0 qpmax:0 "
            "gop:10\n");
}

struct ElementCase {
  const char* element;
  bool accepted;
  EncoderConfig expected;  // when accepted
};

TEST(EncoderConfigTest, ReadsOrRejectsEachElement) {
  const ElementCase cases[] = {
      {R"({"bitrate":800,"framerate":30})", true, {.framerate = 30, .bitrate = 800, .gop = 10}},
      {R"({"codec":2,"width":1280,"height":720,"min_width":640,"min_height":360,"framerate":25,"bitrate":900,)"
       R"("qmin":20,"qmax":40,"gop":50})",
       true,
       {2, 1280, 720, 640, 360, 25, 900, 20, 40, 50}},
      {R"({"width":null,"gop":null,"bitrate":800,"framerate":30})", true, {.framerate = 30, .bitrate = 800, .gop = 10}},
      // An integral number written with a fraction is still that integer.
      {R"({"width":1280.0,"bitrate":800,"framerate":30})", true, {.width = 1280, .framerate = 30, .bitrate = 800}},
      // Quantisers outside 1..51 are kept; configuring the encoder ignores them.
      {R"({"qmin":-5,"qmax":99,"bitrate":800,"framerate":30})", true,
       {.framerate = 30, .bitrate = 800, .qmin = -5, .qmax = 99}},
      // The last of duplicate keys holds, as JsonCpp reads them.
      {R"({"bitrate":1,"bitrate":700,"framerate":30})", true, {.framerate = 30, .bitrate = 700}},
      {R"({"framerate":30})", false, {}},
      {R"({"bitrate":800})", false, {}},
      {R"({"bitrate":null,"framerate":30})", false, {}},
      {R"({"bitrate":"800","framerate":30})", false, {}},
      {R"({"bitrate":800,"framerate":true})", false, {}},
      {R"({"bitrate":800,"framerate":30,"width":[1280]})", false, {}},
      {R"({"bitrate":800,"framerate":30,"width":{"w":1280}})", false, {}},
      {R"({"bitrate":800,"framerate":30,"width":1280.5})", false, {}},
      {R"({"bitrate":800,"framerate":30,"width":-1280})", false, {}},
      {R"({"bitrate":800,"framerate":30,"min_height":-1})", false, {}},
      {R"({"bitrate":800,"framerate":30,"width":2147483647})", false, {}},
      {R"({"bitrate":800,"framerate":30,"height":4294967296})", false, {}},
      {R"({"bitrate":800,"framerate":30,"height":1e300})", false, {}},
      {R"({"bitrate":99999999999999999999999,"framerate":30})", false, {}},
      {R"({"bitrate":0,"framerate":30})", false, {}},
      {R"({"bitrate":800,"framerate":0})", false, {}},
      {R"({"bitrate":800,"framerate":-30})", false, {}},
      {R"({"bitrate":800,"framerate":100000})", false, {}},
      {R"({"bitrate":800,"framerate":30,"gop":-1})", false, {}},
      {R"({"bitrate":800,"framerate":30,"codec":-1})", false, {}},
      {R"({"bitrate":800,"framerate":30,"qmin":"low"})", false, {}},
      {R"([800, 30])", false, {}},
      {R"("bitrate")", false, {}},
      {R"(800)", false, {}},
      {R"(null)", false, {}},
  };
  for (const ElementCase& c : cases) {
    Json::Value element;
    std::string error;
    ASSERT_TRUE(ovra::safeJsonParse(c.element, element, error)) << c.element << ": " << error;
    testing::internal::CaptureStderr();
    const auto config = EncoderConfig::parse(element);
    const std::string log = testing::internal::GetCapturedStderr();
    if (!c.accepted) {
      EXPECT_EQ(config, nullptr) << c.element;
      EXPECT_THAT(log, HasSubstr(") EncoderConfig::parse failed")) << c.element;
      continue;
    }
    ASSERT_NE(config, nullptr) << c.element;
    EXPECT_EQ(config->toString(), c.expected.toString()) << c.element;
  }
}

struct SceneTextCase {
  const char* name;
  std::string text;
  bool valid;
  size_t configs;  // when valid
};

TEST(EncodeSceneParseTest, RefusesTextsThatAreNoSceneAndKeepsGoodElements) {
  const std::string element = R"({"width":1280,"height":720,"bitrate":800,"framerate":30})";
  const SceneTextCase cases[] = {
      {"valid", SceneWith(element + "," + element), true, 2},
      {"empty array", SceneWith(""), true, 0},
      {"every element lacks bitrate", SceneWith(R"({"framerate":30},{"framerate":15,"width":1920})"), true, 0},
      {"bad elements skipped", SceneWith(R"({"framerate":30},)" + element + R"(,"x",[],null,{"bitrate":-1})"), true,
       1},
      {"name and id optional", R"({"scene_encoder_config":[)" + element + "]}", true, 1},
      {"comments allowed", "// user scene\n" + SceneWith(element), true, 1},
      {"empty text", "", false, 0},
      {"bad JSON", SceneWith(element).substr(10), false, 0},
      {"unterminated", R"({"scene_encoder_config":[)" + element, false, 0},
      {"null", "null", false, 0},
      {"number", "42", false, 0},
      {"array root", "[" + SceneWith(element) + "]", false, 0},
      {"no array", R"({"scene_name":"x","scene_id":1})", false, 0},
      {"array is an object", R"({"scene_encoder_config":)" + element + "}", false, 0},
      {"array is a text", R"({"scene_encoder_config":"[]"})", false, 0},
      {"array is null", R"({"scene_encoder_config":null})", false, 0},
      {"deep nesting", std::string(10000, '[') + std::string(10000, ']'), false, 0},
      {"deep nesting in an element", SceneWith(std::string(1000, '[') + std::string(1000, ']')), false, 0},
      {"nesting within bounds in an element", SceneWith(std::string(50, '[') + std::string(50, ']')), true, 0},
      {"over the size bound", SceneWith(element + std::string(ovra::kSafeJsonMaxBytes, ' ')), false, 0},
  };
  for (const SceneTextCase& c : cases) {
    testing::internal::CaptureStderr();
    const auto scene = EncodeScene::parse(c.text);
    const std::string log = testing::internal::GetCapturedStderr();
    if (!c.valid) {
      EXPECT_EQ(scene, nullptr) << c.name;
      EXPECT_THAT(log, HasSubstr(") EncodeScene parse failed:")) << c.name;
      continue;
    }
    ASSERT_NE(scene, nullptr) << c.name;
    EXPECT_EQ(scene->configs().size(), c.configs) << c.name;
  }
}

TEST(EncodeSceneParseTest, ReadsNameAndIdOnlyOfTheirTypes) {
  const auto named = EncodeScene::parse(SceneWith(""));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->name(), "test");
  EXPECT_EQ(named->id(), 7);

  const auto mistyped = EncodeScene::parse(R"({"scene_name":5,"scene_id":"7","scene_encoder_config":[]})");
  ASSERT_NE(mistyped, nullptr);
  EXPECT_EQ(mistyped->name(), "");
  EXPECT_EQ(mistyped->id(), 0);

  const auto huge_id = EncodeScene::parse(R"({"scene_id":1e100,"scene_encoder_config":[]})");
  ASSERT_NE(huge_id, nullptr);
  EXPECT_EQ(huge_id->id(), 0);
}

TEST(EncodeSceneLookupTest, EmptySceneFindsNothing) {
  const auto scene = EncodeScene::parse(SceneWith(R"({"framerate":30})"));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->lookup(1920, 1080), nullptr);
  EXPECT_EQ(EncoderQpRange(*scene, 1920, 1080), QpRange{});
}

// Rows given out of order, two codecs, and a duplicate size: the list sorts by codec, then area,
// and the first of equal rows stays first.
class MixedSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = EncodeScene::parse(SceneWith(R"(
      {"codec":2,"width":640,"height":360,"bitrate":20,"framerate":30},
      {"codec":1,"width":3840,"height":2160,"min_width":1280,"min_height":720,"bitrate":4,"framerate":30,
       "qmin":10,"qmax":52},
      {"codec":1,"width":1280,"height":720,"bitrate":1,"framerate":30,"qmin":0,"qmax":51},
      {"codec":1,"width":1280,"height":720,"bitrate":2,"framerate":30},
      {"codec":2,"width":3840,"height":2160,"bitrate":40,"framerate":30})"));
    ASSERT_NE(scene_, nullptr);
  }
  std::shared_ptr<EncodeScene> scene_;
};

TEST_F(MixedSceneTest, SortsByCodecThenArea) {
  std::vector<int> bitrates;
  for (const auto& config : scene_->configs()) bitrates.push_back(config->bitrate);
  EXPECT_EQ(bitrates, (std::vector<int>{1, 2, 4, 20, 40}));
}

TEST_F(MixedSceneTest, LooksUpWithinTheCodecAndFallsToTheLastRow) {
  const struct {
    int width, height, codec, bitrate;
  } cases[] = {
      {640, 360, 1, 1},  {1280, 720, 1, 1},  {1920, 1080, 1, 4}, {3840, 2160, 1, 4},
      {640, 360, 2, 20}, {1280, 720, 2, 40},
      // Too large for every codec-1 row: the last row of the list, whatever its codec.
      {7680, 4320, 1, 40}, {640, 360, 3, 40},
  };
  for (const auto& c : cases) {
    const auto config = scene_->lookup(c.width, c.height, c.codec);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->bitrate, c.bitrate) << c.width << "x" << c.height << " codec " << c.codec;
  }
}

TEST_F(MixedSceneTest, HandsTheEncoderOnlyQuantisersWithinRange) {
  EXPECT_EQ(EncoderQpRange(*scene_, 1280, 720), (QpRange{0, 51}));
  EXPECT_EQ(EncoderQpRange(*scene_, 1920, 1080), (QpRange{10, 0}));
}

TEST(EncodeSceneLookupTest, AreasBeyondThirtyTwoBitsCompareCorrectly) {
  // 65536 x 65537 wraps to 65536 in 32 bits, which the first row would hold.
  const auto scene = EncodeScene::parse(SceneWith(R"(
      {"width":1920,"height":1080,"bitrate":1,"framerate":30,"codec":1},
      {"width":16384,"height":16384,"min_width":1920,"min_height":1080,"bitrate":2,"framerate":30,"codec":1},
      {"width":0,"height":0,"bitrate":3,"framerate":30,"codec":9})"));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->lookup(16384, 16384)->bitrate, 2);
  EXPECT_EQ(scene->lookup(65536, 65537)->bitrate, 3);
  EXPECT_EQ(scene->lookup(INT32_MAX, INT32_MAX)->bitrate, 3);
}

}  // namespace

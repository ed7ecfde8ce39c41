// The host's default and user scenes: replacing the user scene, refusals, and readers on another thread.
#include "casting/host/encode_scene_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using ::testing::HasSubstr;

constexpr const char kUserScene[] =
    R"({"scene_name":"user","scene_id":3,"scene_encoder_config":[{"width":1920,"height":1080,"bitrate":900,"framerate":30,"codec":1}]})";

TEST(EncodeSceneStoreTest, StartsWithTheDefaultScene) {
  testing::internal::CaptureStderr();
  const EncodeSceneStore store;
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr(") encode_defult_scene:scene_name=default_scene scene_id=255 paras:\n"));
  EXPECT_EQ(store.current(), store.defaultScene());
  EXPECT_EQ(store.current()->name(), "default_scene");
}

TEST(EncodeSceneStoreTest, RefusedTextsKeepThePreviousUserScene) {
  EncodeSceneStore store;
  ASSERT_EQ(store.SetEncodeSceneConf(kUserScene), 0);
  const auto user = store.current();
  EXPECT_EQ(user->name(), "user");
  EXPECT_EQ(user->lookup(1920, 1080)->bitrate, 900);

  const char* refused[] = {nullptr, "", "{", "[]", R"({"scene_encoder_config":{}})", "\"scene\""};
  for (const char* text : refused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.SetEncodeSceneConf(text), -1) << (text ? text : "null");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(") SetEncodeSceneConf failed"));
    EXPECT_EQ(store.current(), user) << (text ? text : "null");
  }

  // A scene whose every element is rejected is still a scene: it replaces the user scene.
  ASSERT_EQ(store.SetEncodeSceneConf(R"({"scene_encoder_config":[{"framerate":30}]})"), 0);
  EXPECT_NE(store.current(), user);
  EXPECT_EQ(store.current()->lookup(1920, 1080), nullptr);
}

// The host replaces the user scene while the session layer's thread looks sizes up; under
// ThreadSanitizer this shows the swap and the reads do not race.
TEST(EncodeSceneStoreTest, ReadersOnAnotherThreadSeeWholeScenes) {
  EncodeSceneStore store;
  constexpr int kRounds = 100;
  std::thread reader([&store] {
    for (int i = 0; i < kRounds; ++i) {
      const auto scene = store.current();
      const int bitrate = scene->lookup(1920, 1080)->bitrate;
      EXPECT_TRUE(bitrate == 2000 || bitrate == 900) << bitrate;
    }
  });
  // Standard error stays uncaptured so that a ThreadSanitizer report shows.
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(store.SetEncodeSceneConf(kUserScene), 0);
  reader.join();
}

}  // namespace

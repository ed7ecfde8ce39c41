// Media update answers and the codec parameters offered to the receiver.
#include "casting/host/codec_negotiation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::HasSubstr;

constexpr EncodeLimits k4kLimits{3840, 2160};

OvraVideoCodecPara Update(int framerate, int width, int height) {
  return {.framerate = framerate, .max_framerate = 60, .bitrate = 3000, .codec = 1, .width = width, .height = height};
}

TEST(AnswerMediaUpdateTest, RefusesWhatTheEncoderCannotTake) {
  const struct {
    const char* name;
    OvraVideoCodecPara para;
    int result;  // the code the receiver is sent
  } cases[] = {
      {"within limits", Update(30, 1920, 1080), 0},
      {"at the limits", Update(60, 3840, 2160), 0},
      {"framerate above 60", Update(61, 1920, 1080), 1},
      {"framerate checked before size", Update(61, 7680, 4320), 1},
      {"width and height above", Update(30, 3841, 2161), 4},
      {"width above", Update(30, 3841, 2160), 5},
      {"height above", Update(30, 3840, 2161), 6},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AnswerMediaUpdate(&c.para, k4kLimits), c.result) << c.name;
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.result != 0) {
      EXPECT_THAT(log, HasSubstr(") NegotiateVideoCodecParam ret:" + std::to_string(c.result))) << c.name;
    } else {
      EXPECT_THAT(log, Not(HasSubstr("ret:"))) << c.name;
    }
  }
  EXPECT_EQ(AnswerMediaUpdate(nullptr, k4kLimits), 7);
}

CodecParaInputs Inputs(int captureWidth, int captureHeight, int receiverFtBits) {
  return {.limits = k4kLimits,
          .captureWidth = captureWidth,
          .captureHeight = captureHeight,
          .receiverFtBits = receiverFtBits,
          .receiverMaxWidth = 1920,
          .receiverMaxHeight = 1080,
          .mirrorFramerate = 24,
          .mirrorBitrate = 1234};
}

TEST(CurrentVideoCodecParaTest, OffersTheCappedCaptureSizeWithItsSceneRow) {
  const auto scene = DefaultEncodeScene();
  const struct {
    const char* name;
    CodecParaInputs inputs;
    int width, height, bitrate;
  } cases[] = {
      {"small capture", Inputs(1280, 720, 0), 1280, 720, 1500},
      {"receiver caps a 4K capture", Inputs(3840, 2160, 0x0f), 1920, 1080, 2000},
      {"bit 4 lifts the receiver cap", Inputs(3840, 2160, 0x10), 3840, 2160, 4000},
      {"all bits", Inputs(3840, 2160, 0x1f), 3840, 2160, 4000},
      {"encode limits cap a larger capture", Inputs(5120, 2880, 0x10), 3840, 2160, 4000},
      {"each side capped on its own", Inputs(2560, 720, 0), 1920, 720, 1500},
      {"no receiver size before login", {.limits = k4kLimits, .captureWidth = 1920, .captureHeight = 1080}, 0, 0,
       4000},
  };
  for (const auto& c : cases) {
    const OvraVideoCodecPara para = CurrentVideoCodecPara(c.inputs, scene.get());
    EXPECT_EQ(para.codec, 1) << c.name;
    EXPECT_EQ(para.max_framerate, 60) << c.name;
    EXPECT_EQ(para.width, c.width) << c.name;
    EXPECT_EQ(para.height, c.height) << c.name;
    EXPECT_EQ(para.bitrate, c.bitrate) << c.name;
    EXPECT_EQ(para.framerate, 15) << c.name;
  }
}

TEST(CurrentVideoCodecParaTest, FallsBackToTheMirrorSettingsWithoutASceneRow) {
  const auto empty = EncodeScene::parse(R"({"scene_encoder_config":[]})");
  ASSERT_NE(empty, nullptr);
  const EncodeScene* scenes[] = {nullptr, empty.get()};
  for (const EncodeScene* scene : scenes) {
    const OvraVideoCodecPara para = CurrentVideoCodecPara(Inputs(1920, 1080, 0), scene);
    EXPECT_EQ(para.framerate, 24);
    EXPECT_EQ(para.bitrate, 1234);
    EXPECT_EQ(para.max_framerate, 60);
    EXPECT_EQ(para.codec, 1);
    EXPECT_EQ(para.width, 1920);
    EXPECT_EQ(para.height, 1080);
  }
}

}  // namespace

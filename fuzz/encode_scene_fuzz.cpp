// An encode-scene text, then lookups for a few picture sizes and the quantiser bounds they give.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "casting/host/encode_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto scene = EncodeScene::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!scene) return 0;
  scene->toString();
  for (auto [width, height] : {std::pair{0, 0}, {1280, 720}, {1920, 1080}, {3840, 2160}, {-1, 65536}}) {
    for (int codec : {0, 1, 2}) scene->lookup(width, height, codec);
    EncoderQpRange(*scene, width, height);
  }
  return 0;
}

#pragma once
// Required and optional member reads shared by the messages' decode(const Json::Value& root).

#include <memory>

#include "casting/base/json_text.h"
#include "casting/base/ov_log.h"
#include "casting/control/ctrl/video_media_info.h"

namespace ovra {

// A missing required key logs failText at ERROR and ends decoding.
#define OVRA2_REQUIRE_INT(key, field, failText) \
  if (!jsonReadInt(root, key, field)) {         \
    OV_LOG(OV_LOG_ERROR, failText);             \
    return;                                     \
  }
#define OVRA2_REQUIRE_TEXT(key, field, failText) \
  if (!jsonReadText(root, key, field)) {         \
    OV_LOG(OV_LOG_ERROR, failText);              \
    return;                                      \
  }

// The media record under key, or none when the key is absent or not an object.
inline std::shared_ptr<VideoMediaInfo> ovra2ReadMedia(const Json::Value& root, const char* key) {
  const Json::Value* member = jsonMember(root, key);
  if (member == nullptr || !member->isObject()) return nullptr;
  auto media = std::make_shared<VideoMediaInfo>();
  media->fromJson(*member);
  return media;
}

inline void ovra2WriteMedia(Json::Value& root, const VideoMediaInfo& media) {
  Json::Value object(Json::objectValue);
  media.toJson(object);
  root["v_media"] = object;
}

inline std::shared_ptr<VideoMediaInfo> ovra2CopyMedia(const std::shared_ptr<VideoMediaInfo>& media) {
  return media ? std::make_shared<VideoMediaInfo>(*media) : nullptr;
}

}  // namespace ovra

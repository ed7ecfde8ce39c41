#pragma once
// Video parameters carried under "v_media".

#include <json/json.h>

namespace ovra {

struct VideoMediaInfo {
  int framerate = 15;
  int max_framerate = 15;
  int width = 1280;
  int height = 720;
  int codec = 1;  // codec bits: 1 default codec, 0x2 the second codec
  int bitrate = 1500;  // kbit/s

  // Sets the members on the "v_media" object.
  void toJson(Json::Value& media) const;
  // Overwrites every field: members that are absent become 0.
  void fromJson(const Json::Value& media);

  bool operator==(const VideoMediaInfo&) const = default;
};

}  // namespace ovra

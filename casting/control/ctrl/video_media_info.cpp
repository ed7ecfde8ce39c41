#include "casting/control/ctrl/video_media_info.h"

#include "casting/base/json_text.h"
#include "casting/base/ov_log.h"

namespace ovra {

void VideoMediaInfo::toJson(Json::Value& media) const {
  media["framerate"] = framerate;
  media["max_framerate"] = max_framerate;
  Json::Value resolution(Json::objectValue);
  resolution["width"] = width;
  resolution["height"] = height;
  media["resolution"] = resolution;
  media["codec"] = codec;
  media["bitrate"] = bitrate;
}

// Reads one member into field and logs it; an absent member zeroes the field.
#define OVRA2_READ_MEDIA_FIELD(object, key, field, gotText, missingText) \
  if (jsonReadInt(object, key, field)) {                                 \
    OV_LOG(OV_LOG_INFO, gotText, field);                                 \
  } else {                                                               \
    field = 0;                                                           \
    OV_LOG(OV_LOG_INFO, missingText);                                    \
  }

void VideoMediaInfo::fromJson(const Json::Value& media) {
  OVRA2_READ_MEDIA_FIELD(media, "framerate", framerate, "get frame rate %d,", "no frame rate param");
  OVRA2_READ_MEDIA_FIELD(media, "max_framerate", max_framerate, "get max_frame_rate %d,", "no max_frame_rate param");
  const Json::Value* resolution = jsonMember(media, "resolution");
  if (resolution == nullptr) {
    width = 0;
    height = 0;
  } else {
    OVRA2_READ_MEDIA_FIELD(*resolution, "width", width, "get resolution_width %d,", "no resolution_width param");
    OVRA2_READ_MEDIA_FIELD(*resolution, "height", height, "get resolution_height %d,", "no resolution_height param");
  }
  OVRA2_READ_MEDIA_FIELD(media, "codec", codec, "get codec %d,", "no codec param");
  OVRA2_READ_MEDIA_FIELD(media, "bitrate", bitrate, "get bitrate %d,", "no bitrate param");
}

}  // namespace ovra

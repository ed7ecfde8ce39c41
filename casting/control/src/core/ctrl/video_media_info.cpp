#include "video_media_info.h"

#include "core/ctrl/json_text.h"
#include "core/framework/ov_log.h"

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

void VideoMediaInfo::fromJson(const Json::Value& media) {
  if (JsonReadInt(media, "framerate", framerate)) {
    OV_LOG(OV_LOG_INFO, "get frame rate %d,", framerate);
  } else {
    framerate = 0;
    OV_LOG(OV_LOG_INFO, "no frame rate param");
  }
  if (JsonReadInt(media, "max_framerate", max_framerate)) {
    OV_LOG(OV_LOG_INFO, "get max_frame_rate %d,", max_framerate);
  } else {
    max_framerate = 0;
    OV_LOG(OV_LOG_INFO, "no max_frame_rate param");
  }
  const Json::Value* resolution = JsonMember(media, "resolution");
  if (resolution == nullptr) {
    width = 0;
    height = 0;
  } else {
    if (JsonReadInt(*resolution, "width", width)) {
      OV_LOG(OV_LOG_INFO, "get resolution_width %d,", width);
    } else {
      width = 0;
      OV_LOG(OV_LOG_INFO, "no resolution_width param");
    }
    if (JsonReadInt(*resolution, "height", height)) {
      OV_LOG(OV_LOG_INFO, "get resolution_height %d,", height);
    } else {
      height = 0;
      OV_LOG(OV_LOG_INFO, "no resolution_height param");
    }
  }
  if (JsonReadInt(media, "codec", codec)) {
    OV_LOG(OV_LOG_INFO, "get codec %d,", codec);
  } else {
    codec = 0;
    OV_LOG(OV_LOG_INFO, "no codec param");
  }
  if (JsonReadInt(media, "bitrate", bitrate)) {
    OV_LOG(OV_LOG_INFO, "get bitrate %d,", bitrate);
  } else {
    bitrate = 0;
    OV_LOG(OV_LOG_INFO, "no bitrate param");
  }
}

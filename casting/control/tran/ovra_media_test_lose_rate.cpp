#include "casting/control/tran/ovra_media_test_lose_rate.h"

#include "casting/base/ov_log.h"

namespace ovra {

OvraMediaTestLoseRate& OvraMediaTestLoseRate::instance() {
  static OvraMediaTestLoseRate* record = new OvraMediaTestLoseRate();  // lives until the process ends
  return *record;
}

void OvraMediaTestLoseRate::setVideoLostDen(int density) {
  video_lost_den_ = density;
  OV_LOG(OV_LOG_INFO, "set test_media_video_lost_den:%d", density);
}

void OvraMediaTestLoseRate::setAudioLostDen(int density) {
  audio_lost_den_ = density;
  OV_LOG(OV_LOG_INFO, "set test_media_audio_lost_den:%d", density);
}

}  // namespace ovra

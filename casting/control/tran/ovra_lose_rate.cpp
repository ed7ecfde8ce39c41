#include "casting/control/tran/ovra_lose_rate.h"

#include <mutex>

#include "casting/base/ov_log.h"

namespace ovra {

namespace {
std::mutex g_lock;
unsigned g_audio_lose_rate = 0;
}  // namespace

OvraLoseRate& OvraLoseRate::instance() {
  static OvraLoseRate record;
  return record;
}

void OvraLoseRate::setAudioLoseRate(unsigned rate) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_audio_lose_rate = rate;
  if (rate != 0) OV_LOG(OV_LOG_INFO, "Set audio_lose_rate:%u", rate);
}

unsigned OvraLoseRate::audioLoseRate() const {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_audio_lose_rate;
}

}  // namespace ovra

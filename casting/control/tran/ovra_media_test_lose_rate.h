#pragma once
// Loss densities of the media transports for tests; stored and logged, read by nothing here.

#include <atomic>

namespace ovra {

class OvraMediaTestLoseRate {
 public:
  static OvraMediaTestLoseRate& instance();

  void setVideoLostDen(int density);
  void setAudioLostDen(int density);
  int videoLostDen() const { return video_lost_den_.load(); }
  int audioLostDen() const { return audio_lost_den_.load(); }

 private:
  OvraMediaTestLoseRate() = default;
  std::atomic<int> video_lost_den_{0};
  std::atomic<int> audio_lost_den_{0};
  std::atomic<int> third_{30};
};

}  // namespace ovra

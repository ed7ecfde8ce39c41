#pragma once
// The process-wide loss rates reported by the receiver in "media_status".

namespace ovra {

class OvraLoseRate {
 public:
  static OvraLoseRate& instance();

  void setAudioLoseRate(unsigned rate);
  unsigned audioLoseRate() const;

 private:
  OvraLoseRate() = default;
};

}  // namespace ovra

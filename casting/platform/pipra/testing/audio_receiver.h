// A test receiver for the audio stream: Opus RTP from a UDP port on loopback, each packet's payload type noted and
// the sound decoded, so the test can tell a tone from silence.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace pipra_testing {

class AudioReceiver {
 public:
  // Listening on a free port, or error() says why; packets of another payload type than `payloadType` are told
  // apart.
  explicit AudioReceiver(unsigned payloadType);
  ~AudioReceiver();
  AudioReceiver(const AudioReceiver&) = delete;
  AudioReceiver& operator=(const AudioReceiver&) = delete;

  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }
  int packets() const { return packets_; }
  int packetsOfOtherTypes() const { return strays_; }

  // Waits up to `limit` for decoded sound whose peak is at least `level` of full scale (0..1); false when none
  // came.
  bool WaitForSound(double level, std::chrono::milliseconds limit);
  // The loudest peak decoded within `period`, as a share of full scale.
  double Peak(std::chrono::milliseconds period);

 private:
  static GstPadProbeReturn NotePacket(GstPad* pad, GstPadProbeInfo* info, gpointer self);

  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  uint16_t port_ = 0;
  std::string error_;
  unsigned payloadType_;
  std::atomic<int> packets_{0};
  std::atomic<int> strays_{0};
};

}  // namespace pipra_testing

// The cast's sound: Opus RTP (payload type 37) on a UDP port, through a jitter buffer to PulseAudio.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <string>

namespace ovra_receive {

class AudioPlayer {
 public:
  explicit AudioPlayer(std::function<void(const std::string&)> failed) : failed_(std::move(failed)) {}
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // A port of the system's choice, playing; 0 with error() set when there is none, error() alone when it plays
  // nothing.
  int Open();
  const std::string& error() const { return error_; }

 private:
  static gboolean OnBus(GstBus* bus, GstMessage* message, gpointer self);

  std::function<void(const std::string&)> failed_;
  std::string error_;
  GstElement* pipeline_ = nullptr;
  guint busWatch_ = 0;
};

}  // namespace ovra_receive

// What the PC plays, sent as Opus RTP over UDP on GStreamer's own threads: the PulseAudio default sink's monitor
// (pulsesrc) -> opusenc -> rtpopuspay with payload type 37 -> udpsink.
#pragma once

#include <cstdint>
#include <string>

#include "casting/platform/pipra/pipeline_run.h"

namespace pipra {

constexpr unsigned kAudioPayloadType = 37;

struct AudioSettings {
  std::string device = "@DEFAULT_MONITOR@";  // a PulseAudio source name; the server's default sink's monitor
  std::string host;
  uint16_t port = 0;
};

class AudioPipeline {
 public:
  using ErrorHandler = MediaStream::ErrorHandler;

  explicit AudioPipeline(ErrorHandler onError) : stream_(std::move(onError)) {}

  // Starts a run unless one is going; false with `error` set when there is no sound server or no such source.
  bool Start(const AudioSettings& settings, std::string& error);
  void Stop() { stream_.Stop(); }
  bool Running() { return stream_.Running(); }
  bool SetPaused(bool paused) { return stream_.SetPaused(paused); }

 private:
  MediaStream stream_;
};

}  // namespace pipra

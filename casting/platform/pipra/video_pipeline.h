// Screen capture to H.264 RTP on GStreamer's own threads: ximagesrc (MIT-SHM) -> x264enc -> rtph264pay, sent over
// UDP, or over TCP with each packet behind a two-byte length (RFC 4571). Stop is prompt and may be called from
// the error handler.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "casting/platform/pipra/pipeline_run.h"
#include "casting/platform/pipra/pipra.h"

namespace pipra {

struct VideoSettings {
  std::string display;            // X display name; empty: $DISPLAY
  uint64_t window = 0;            // capture this window; 0: the root area below
  int x = 0, y = 0;               // root area; width 0: the whole root
  int width = 0, height = 0;
  PipraEncodeConfig encode{};     // its width and height, when both are set, are the size sent
  int fallbackBitrateKbps = 0;    // when the encode configuration has none
  bool tcp = false;
  std::string host;
  uint16_t port = 0;
  unsigned payloadType = 96;      // RTP payload type of the video packets
};

class VideoPipeline {
 public:
  using ErrorHandler = MediaStream::ErrorHandler;

  explicit VideoPipeline(ErrorHandler onError) : stream_(std::move(onError)) {}

  // Starts a run unless one is going; false with `error` set when it cannot be built, connected or started.
  bool Start(const VideoSettings& settings, std::string& error);
  // Applies `settings` to the going run: a new bitrate takes effect in the running encoder; any other change
  // restarts the run with the new settings. Without a run nothing happens. False when the restart failed.
  bool Change(const VideoSettings& settings, std::string& error);
  void Stop() { stream_.Stop(); }
  bool Running() { return stream_.Running(); }
  bool SetPaused(bool paused) { return stream_.SetPaused(paused); }

 private:
  std::mutex mutex_;  // guards settings_
  VideoSettings settings_;  // of the latest run started
  MediaStream stream_;
};

}  // namespace pipra

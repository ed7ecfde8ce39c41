// Screen capture to H.264 RTP over UDP on GStreamer's own threads: ximagesrc (MIT-SHM) -> x264enc -> rtph264pay
// -> udpsink. One run per Start; Stop is prompt and may be called from the error handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "pipra/pipra.h"

namespace pipra {

struct VideoSettings {
  std::string display;            // X display name; empty: $DISPLAY
  uint64_t window = 0;            // capture this window; 0: the root area below
  int x = 0, y = 0;               // root area; width 0: the whole root
  int width = 0, height = 0;
  PipraEncodeConfig encode{};
  int fallbackBitrateKbps = 0;    // when the encode configuration has none
  std::string host;
  uint16_t port = 0;
};

class VideoPipeline {
 public:
  // Called on the run's bus thread once the run has failed and stopped; not called after Stop returns.
  using ErrorHandler = std::function<void(int code, const std::string& message)>;

  explicit VideoPipeline(ErrorHandler onError);
  ~VideoPipeline();
  VideoPipeline(const VideoPipeline&) = delete;
  VideoPipeline& operator=(const VideoPipeline&) = delete;

  // Starts a run unless one is going; false with `error` set when GStreamer cannot build or start it.
  bool Start(const VideoSettings& settings, std::string& error);
  void Stop();
  bool Running();
  // Paused runs capture but hand nothing to the encoder, so no packets leave; false without a run.
  bool SetPaused(bool paused);

  class Run;

 private:
  ErrorHandler onError_;
  std::mutex mutex_;  // guards run_; a run is ended outside it, so its error handler may call Stop
  std::unique_ptr<Run> run_;
};

}  // namespace pipra

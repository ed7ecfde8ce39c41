// One GStreamer stream of the pipeline (video or audio) as a series of runs: at most one run at a time, each a
// started GStreamer pipeline whose bus a thread of its own watches for errors.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pipra {

// Element helpers for the builders: a missing plugin names itself in `missing` (the first one only).
bool InitGstreamer(std::string& error);
GstElement* AddElement(GstElement* bin, const char* factory, std::string& missing, const char* name = nullptr);
void SetCaps(GstElement* filter, const std::string& text);

class PipelineRun;

class MediaStream {
 public:
  // Called on the run's bus thread once the run has failed and stopped; not called after Stop returns.
  using ErrorHandler = std::function<void(int code, const std::string& message)>;
  // Makes a new pipeline, or null with `error` set. A valve named "valve" in it pauses the run.
  using Builder = std::function<GstElement*(std::string& error)>;

  explicit MediaStream(ErrorHandler onError);
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // Starts a run unless one is going; false with `error` set when GStreamer cannot build or start it.
  bool Start(const Builder& build, std::string& error);
  // Ends the going run and starts a new one in its place, paused as the old one was; true and nothing done when
  // no run is going. isRunning stays true meanwhile, so the host never sees a gap it could act on.
  bool Restart(const Builder& build, std::string& error);
  void Stop();
  bool Running();
  // Paused runs hand nothing on past their valve, so no packets leave; false without a run.
  bool SetPaused(bool paused);
  // Calls `change` with the going run's pipeline under the stream's lock; false without a run.
  bool Change(const std::function<void(GstElement* pipeline)>& change);

 private:
  bool Launch(const Builder& build, uint64_t generation, std::string& error);

  ErrorHandler onError_;
  std::mutex mutex_;  // guards what follows; runs are built and ended outside it, so an error handler may Stop
  std::unique_ptr<PipelineRun> run_;
  uint64_t generation_ = 0;  // moves on with every Start, Restart and Stop: a run built for an older one is dropped
  bool restarting_ = false;
  bool paused_ = false;
};

}  // namespace pipra

// The cast's video: H.264 RTP from the sender, over UDP or one TCP connection (each packet behind a two-byte
// length), decoded by GStreamer and drawn into the receiver's window, scaled to fit with its proportions kept.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ovra_receive {

struct VideoEvents {
  std::function<void(int width, int height, int fps)> format;  // the decoded picture, at its first frame and changes
  std::function<void(bool stalled)> stall;                     // no frame for a while, or frames again
  std::function<void(const std::string& error)> failed;        // the stream broke; the player waits for a new one
};

class VideoPlayer {
 public:
  VideoPlayer(unsigned long window, VideoEvents events) : window_(window), events_(std::move(events)) {}
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // Opens a port of the system's choice for `senderIp`'s stream; 0 with error() set when it cannot.
  int Open(bool tcp, const std::string& senderIp, int width, int height);
  const std::string& error() const { return error_; }
  void Resize(int width, int height);
  void SetPaused(bool paused) { paused_ = paused; }
  int videoWidth() const { return videoWidth_; }
  int videoHeight() const { return videoHeight_; }

 private:
  static gboolean OnAccept(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnBus(GstBus* bus, GstMessage* message, gpointer self);
  static gboolean OnWatch(gpointer self);
  static GstPadProbeReturn OnFrame(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  bool Play(const std::string& source, int fd);
  void StopPipeline();

  unsigned long window_;
  VideoEvents events_;
  std::string error_;
  bool tcp_ = false;
  std::string senderIp_;
  int listener_ = -1;
  guint acceptWatch_ = 0;
  guint busWatch_ = 0;
  guint stallWatch_ = 0;
  GstElement* pipeline_ = nullptr;
  GstElement* size_ = nullptr;
  int width_ = 0, height_ = 0;
  int videoWidth_ = 0, videoHeight_ = 0;
  bool paused_ = false;
  bool stalled_ = false;
  std::atomic<int64_t> lastFrame_{0};  // steady-clock ms of the last decoded frame; 0 before the first
  std::atomic<int> pendingWidth_{0}, pendingHeight_{0}, pendingFps_{0};
};

}  // namespace ovra_receive

#include "pipra/video_pipeline.h"

#include <gst/gst.h>

#include <atomic>
#include <thread>

namespace pipra {
namespace {

constexpr int kDefaultFramerate = 15;
constexpr int kDefaultBitrateKbps = 2000;
constexpr int kDefaultGopSeconds = 10;
constexpr unsigned kVideoPayloadType = 96;
constexpr int kPresetCount = 10;  // ultrafast .. placebo

const char* const kPresetNames[kPresetCount] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

bool InitGstreamer(std::string& error) {
  static std::once_flag once;
  static std::string initError;
  std::call_once(once, [] {
    GError* e = nullptr;
    if (!gst_init_check(nullptr, nullptr, &e)) {
      initError = e ? e->message : "gst_init failed";
      g_clear_error(&e);
    }
  });
  error = initError;
  return initError.empty();
}

int Positive(int value, int fallback) { return value > 0 ? value : fallback; }

// x264 needs even sizes for 4:2:0: the last odd row or column is left out.
int Even(int size) { return size & ~1; }

GstElement* Make(GstElement* bin, const char* factory, std::string& missing) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (!element) {
    if (missing.empty()) missing = factory;
    return nullptr;
  }
  gst_bin_add(GST_BIN(bin), element);
  return element;
}

void SetCaps(GstElement* filter, const char* text) {
  GstCaps* caps = gst_caps_from_string(text);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

void ConfigureCapture(GstElement* src, const VideoSettings& s) {
  if (!s.display.empty()) g_object_set(src, "display-name", s.display.c_str(), nullptr);
  // Damage tracking would send only changed regions' frames at a varying rate; a steady rate suits the encoder.
  g_object_set(src, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
  if (s.window) {
    g_object_set(src, "xid", static_cast<guint64>(s.window), nullptr);
  } else if (Even(s.width) > 0 && Even(s.height) > 0) {
    g_object_set(src, "startx", guint(s.x), "starty", guint(s.y), "endx", guint(s.x + Even(s.width) - 1), "endy",
                 guint(s.y + Even(s.height) - 1), nullptr);
  }
}

void ConfigureEncoder(GstElement* encoder, const VideoSettings& s) {
  const PipraEncodeConfig& c = s.encode;
  const int framerate = Positive(c.framerate, kDefaultFramerate);
  const int bitrate = Positive(c.bitrate, Positive(s.fallbackBitrateKbps, kDefaultBitrateKbps));
  gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
  gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset",
                          kPresetNames[c.preset >= 0 && c.preset < kPresetCount ? c.preset : 1]);
  g_object_set(encoder, "bitrate", guint(bitrate), "key-int-max", guint(framerate * Positive(c.gop, kDefaultGopSeconds)),
               nullptr);
  if (c.qmin > 0) g_object_set(encoder, "qp-min", guint(c.qmin), nullptr);
  if (c.qmax > 0) g_object_set(encoder, "qp-max", guint(c.qmax), nullptr);
}

std::string TakeError(GstBus* bus) {
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  if (!message) return "the pipeline did not start";
  GError* e = nullptr;
  gst_message_parse_error(message, &e, nullptr);
  std::string text = e ? e->message : "unknown error";
  g_clear_error(&e);
  gst_message_unref(message);
  return text;
}

}  // namespace

// One started pipeline and the thread that watches its bus for errors until the run ends.
class VideoPipeline::Run {
 public:
  Run(GstElement* pipeline, GstElement* valve) : pipeline_(pipeline), valve_(valve) {}

  ~Run() {
    // Told before the pipeline stops: a stopped pipeline's bus drops what is posted.
    if (watcher_.joinable()) {
      gst_bus_post(bus_, gst_message_new_application(nullptr, gst_structure_new_empty("stop")));
      // The error handler may end its own run: it cannot wait for itself, and touches nothing of the run after.
      if (watcher_.get_id() == std::this_thread::get_id()) {
        watcher_.detach();
      } else {
        watcher_.join();
      }
    }
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }

  bool Start(const ErrorHandler& onError, std::string& error) {
    bus_ = gst_element_get_bus(pipeline_);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      error = TakeError(bus_);
      return false;
    }
    failed_ = std::make_shared<std::atomic<bool>>(false);
    watcher_ = std::thread(Watch, GST_BUS(gst_object_ref(bus_)), GST_ELEMENT(gst_object_ref(pipeline_)), failed_,
                           onError);
    return true;
  }

  bool Failed() const { return !failed_ || *failed_; }
  void SetPaused(bool paused) { g_object_set(valve_, "drop", paused ? TRUE : FALSE, nullptr); }

 private:
  // Owns its references, so that it outlives a run ended from inside the error handler.
  static void Watch(GstBus* bus, GstElement* pipeline, std::shared_ptr<std::atomic<bool>> failed,
                    ErrorHandler onError) {
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION));
    if (message && GST_MESSAGE_TYPE(message) != GST_MESSAGE_APPLICATION) {
      GError* e = nullptr;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) gst_message_parse_error(message, &e, nullptr);
      const int code = e ? e->code : 0;
      const std::string text = e ? e->message : "the capture ended";
      g_clear_error(&e);
      gst_element_set_state(pipeline, GST_STATE_NULL);  // no more frames from a failed run
      *failed = true;
      if (onError) onError(code, text);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(pipeline);
    gst_object_unref(bus);
  }

  GstElement* pipeline_;
  GstElement* valve_;
  GstBus* bus_ = nullptr;
  std::shared_ptr<std::atomic<bool>> failed_;
  std::thread watcher_;
};

VideoPipeline::VideoPipeline(ErrorHandler onError) : onError_(std::move(onError)) {}

VideoPipeline::~VideoPipeline() { Stop(); }

bool VideoPipeline::Start(const VideoSettings& s, std::string& error) {
  // Built and started outside the lock: GStreamer takes its own locks meanwhile, and the other calls stay prompt.
  {
    std::unique_ptr<Run> finished;  // a failed run still held is ended outside the lock
    {
      std::lock_guard lock(mutex_);
      if (run_ && !run_->Failed()) return true;
      finished = std::move(run_);
    }
  }
  if (!InitGstreamer(error)) return false;

  GstElement* pipeline = gst_pipeline_new("pipra-video");
  std::string missing;
  GstElement* src = Make(pipeline, "ximagesrc", missing);
  GstElement* rate = Make(pipeline, "capsfilter", missing);
  GstElement* valve = Make(pipeline, "valve", missing);
  // A slow encoder drops old frames here rather than falling behind the screen.
  GstElement* queue = Make(pipeline, "queue", missing);
  GstElement* convert = Make(pipeline, "videoconvert", missing);
  GstElement* format = Make(pipeline, "capsfilter", missing);
  GstElement* encoder = Make(pipeline, "x264enc", missing);
  GstElement* payloader = Make(pipeline, "rtph264pay", missing);
  GstElement* sink = Make(pipeline, "udpsink", missing);
  if (!missing.empty()) {
    error = "GStreamer element " + missing + " is not installed";
    gst_object_unref(pipeline);
    return false;
  }
  ConfigureCapture(src, s);
  SetCaps(rate, ("video/x-raw,framerate=" + std::to_string(Positive(s.encode.framerate, kDefaultFramerate)) + "/1")
                    .c_str());
  g_object_set(queue, "leaky", 2 /* downstream: drop the oldest */, "max-size-buffers", 2u, "max-size-bytes", 0u,
               "max-size-time", guint64(0), nullptr);
  SetCaps(format, "video/x-raw,format=I420");  // the 4:2:0 profiles every receiver decodes
  ConfigureEncoder(encoder, s);
  // Parameter sets with every key frame, so a receiver that joins late or lost packets can decode again.
  g_object_set(payloader, "pt", kVideoPayloadType, "config-interval", -1, nullptr);
  g_object_set(sink, "host", s.host.c_str(), "port", gint(s.port), "sync", FALSE, "async", FALSE, nullptr);
  if (!gst_element_link_many(src, rate, valve, queue, convert, format, encoder, payloader, sink, nullptr)) {
    error = "the video elements do not link";
    gst_object_unref(pipeline);
    return false;
  }
  auto run = std::make_unique<Run>(pipeline, valve);
  if (!run->Start(onError_, error)) return false;
  std::lock_guard lock(mutex_);
  if (!run_) run_ = std::move(run);  // else a concurrent Start won, and this run ends outside the lock
  return true;
}

void VideoPipeline::Stop() {
  std::unique_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = std::move(run_);
  }
}

bool VideoPipeline::Running() {
  std::lock_guard lock(mutex_);
  return run_ && !run_->Failed();
}

bool VideoPipeline::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  if (!run_ || run_->Failed()) return false;
  run_->SetPaused(paused);
  return true;
}

}  // namespace pipra

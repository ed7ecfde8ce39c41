#include "casting/platform/pipra/pipeline_run.h"

#include "casting/platform/pipra/pipra.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace pipra {
namespace {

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

// GLib's and GStreamer's messages (warnings of plugins, criticals) go to the trace log like ours,
// never to the host's terminal: the host's standard streams are its own.
unsigned TraceLevel(GLogLevelFlags level) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return 2;
  if (level & G_LOG_LEVEL_WARNING) return 3;
  if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return 4;
  return 5;
}

GLogWriterOutput WriteGlibLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* domain = "";
  const char* message = "";
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0) domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) message = static_cast<const char*>(fields[i].value);
  }
  pipra_trace(TraceLevel(level), "%s%s%s", domain, domain[0] ? ": " : "", message);
  return G_LOG_WRITER_HANDLED;
}

void RouteGlibLog() {
  // Structured messages reach the writer; the older g_log ones reach it through the default handler.
  g_log_set_writer_func(WriteGlibLog, nullptr, nullptr);
  g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        pipra_trace(TraceLevel(level), "%s%s%s", domain ? domain : "", domain ? ": " : "", message ? message : "");
      },
      nullptr);
}

}  // namespace

bool InitGstreamer(std::string& error) {
  static std::once_flag once;
  static std::string initError;
  std::call_once(once, [] {
    RouteGlibLog();
    GError* e = nullptr;
    if (!gst_init_check(nullptr, nullptr, &e)) {
      initError = e ? e->message : "gst_init failed";
      g_clear_error(&e);
    }
  });
  error = initError;
  return initError.empty();
}

GstElement* AddElement(GstElement* bin, const char* factory, std::string& missing, const char* name) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (!element) {
    if (missing.empty()) missing = factory;
    return nullptr;
  }
  gst_bin_add(GST_BIN(bin), element);
  return element;
}

void SetCaps(GstElement* filter, const std::string& text) {
  GstCaps* caps = gst_caps_from_string(text.c_str());
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

// One started pipeline and the thread that watches its bus for errors until the run ends.
class PipelineRun {
 public:
  explicit PipelineRun(GstElement* pipeline) : pipeline_(pipeline), bus_(gst_element_get_bus(pipeline)) {}

  ~PipelineRun() {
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

  bool Start(bool paused, const MediaStream::ErrorHandler& onError, std::string& error) {
    SetPaused(paused);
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
  GstElement* pipeline() const { return pipeline_; }

  void SetPaused(bool paused) {
    if (GstElement* valve = gst_bin_get_by_name(GST_BIN(pipeline_), "valve")) {
      g_object_set(valve, "drop", paused ? TRUE : FALSE, nullptr);
      gst_object_unref(valve);
    }
  }

 private:
  // Owns its references, so that it outlives a run ended from inside the error handler.
  static void Watch(GstBus* bus, GstElement* pipeline, std::shared_ptr<std::atomic<bool>> failed,
                    MediaStream::ErrorHandler onError) {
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
  GstBus* bus_;
  std::shared_ptr<std::atomic<bool>> failed_;
  std::thread watcher_;
};

MediaStream::MediaStream(ErrorHandler onError) : onError_(std::move(onError)) {}

MediaStream::~MediaStream() { Stop(); }

bool MediaStream::Start(const Builder& build, std::string& error) {
  uint64_t generation;
  {
    std::unique_ptr<PipelineRun> finished;  // a failed run still held is ended outside the lock
    {
      std::lock_guard lock(mutex_);
      if (restarting_ || (run_ && !run_->Failed())) return true;
      finished = std::move(run_);
      generation = ++generation_;
      paused_ = false;
    }
  }
  return Launch(build, generation, error);
}

bool MediaStream::Restart(const Builder& build, std::string& error) {
  uint64_t generation;
  {
    std::unique_ptr<PipelineRun> old;
    {
      std::lock_guard lock(mutex_);
      if (!run_ || run_->Failed()) return true;
      old = std::move(run_);
      generation = ++generation_;
      restarting_ = true;
    }
  }
  const bool started = Launch(build, generation, error);
  std::lock_guard lock(mutex_);
  if (generation_ == generation) restarting_ = false;
  return started;
}

// Built and started outside the lock: GStreamer takes its own locks meanwhile, and the other calls stay prompt.
bool MediaStream::Launch(const Builder& build, uint64_t generation, std::string& error) {
  if (!InitGstreamer(error)) return false;
  GstElement* pipeline = build(error);
  if (!pipeline) return false;
  auto run = std::make_unique<PipelineRun>(pipeline);
  bool paused;
  {
    std::lock_guard lock(mutex_);
    paused = paused_;
  }
  if (!run->Start(paused, onError_, error)) return false;
  std::lock_guard lock(mutex_);  // released before `run`, declared earlier, ends
  if (generation_ != generation) return true;  // stopped or started again meanwhile: this run is dropped
  run->SetPaused(paused_);  // a pause that came while it started
  run_ = std::move(run);
  return true;
}

void MediaStream::Stop() {
  std::unique_ptr<PipelineRun> run;  // declared before the lock, so the run ends after it is released
  std::lock_guard lock(mutex_);
  run = std::move(run_);
  ++generation_;
  restarting_ = false;
  paused_ = false;
}

bool MediaStream::Running() {
  std::lock_guard lock(mutex_);
  return restarting_ || (run_ && !run_->Failed());
}

bool MediaStream::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  if (restarting_) {
    paused_ = paused;
    return true;
  }
  if (!run_ || run_->Failed()) return false;
  paused_ = paused;
  run_->SetPaused(paused);
  return true;
}

bool MediaStream::Change(const std::function<void(GstElement*)>& change) {
  std::lock_guard lock(mutex_);
  if (!run_ || run_->Failed()) return false;
  change(run_->pipeline());
  return true;
}

}  // namespace pipra

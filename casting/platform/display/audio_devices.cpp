// One short-lived libpulse connection per call, driven by its own main loop on the calling thread with a time
// limit, so that a stalled server cannot hold the caller.
#include "casting/platform/display/audio_devices.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

#include "casting/platform/zelog/zelog_line.h"

namespace platform {
namespace {

// Applies to each wait, not to a whole call: SetDefaultSinkMute waits up to four times, so it can
// take about 20 seconds, and ListMicrophones up to two.
constexpr auto kCallLimit = std::chrono::seconds(5);

// Owns the main loop and the context that runs on it. Nothing happens in the background: replies
// arrive and callbacks run only while RunUntil turns the loop, on the caller's thread. Check
// HasClient before any other use.
class PulseConnection {
 public:
  PulseConnection() : loop_(pa_mainloop_new()) {
    if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "strell casting");
  }
  ~PulseConnection() {
    if (context_) {
      // The context goes first because it uses the loop's API.
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  bool HasClient() const { return context_ != nullptr; }
  pa_context* context() const { return context_; }
  const char* Error() const { return pa_strerror(pa_context_errno(context_)); }

  // No autospawn: a missing server is an answer, not something to start behind the user's back.
  bool Connect(const char* server) {
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // The result can be ignored, as the state is read again below: a refusal and a timeout both
    // leave it other than READY.
    RunUntil([this] {
      const pa_context_state_t state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  // Runs `operation` to its end; false when it could not start or the time limit passed.
  bool Complete(pa_operation* operation) {
    if (!operation) return false;
    // True means only that the operation has ended, not that the server agreed, so callers also
    // check what their callback stored.
    const bool done = RunUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!done) pa_operation_cancel(operation);  // its callback, which points into the caller's frame, never runs
    pa_operation_unref(operation);
    return done;
  }

 private:
  // Turns the loop until `done` holds, testing it before each turn. False means the time ran out
  // or the loop failed.
  bool RunUntil(const std::function<bool()>& done) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + kCallLimit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - steady_clock::now());
      // Also keeps the timeout below positive, since a negative one would make the poll block
      // without limit. At most 5,000,000 microseconds remain, which fits an int.
      if (left.count() <= 0) return false;
      if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
          pa_mainloop_dispatch(loop_) < 0) {
        return false;
      }
    }
    return true;
  }

  pa_mainloop* loop_;
  // Stays null when the loop could not be created, so HasClient covers both failures.
  pa_context* context_ = nullptr;
};

}  // namespace

int SetDefaultSinkMute(bool mute, const char* server) {
  PulseConnection pulse;
  if (!pulse.HasClient()) {
    ZELOG_LINE(3, "Failed to set COM object thread model.");
    return mute_result::NoClient;
  }
  if (!pulse.Connect(server)) {
    ZELOG_LINE(3, "Failed to get IMMDeviceEnumerator object.");
    ZELOG_LINE(5, "PulseAudio: %s", pulse.Error());
    return mute_result::NoServer;
  }
  std::string sinkName;
  auto onServer = [](pa_context*, const pa_server_info* info, void* out) {
    // Copied because the info is valid only during the callback. With no default sink the name
    // stays empty, which is reported as NoDefaultSink.
    if (info && info->default_sink_name) *static_cast<std::string*>(out) = info->default_sink_name;
  };
  if (!pulse.Complete(pa_context_get_server_info(pulse.context(), onServer, &sinkName)) || sinkName.empty()) {
    ZELOG_LINE(3, "Failed to get default Console audio device with data flow direction eRender.");
    return mute_result::NoDefaultSink;
  }
  bool found = false;
  auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* out) {
    // The callback runs once for the sink and again with eol set to end the list; an unknown name
    // brings no entry, so `found` stays false.
    if (!eol && info) *static_cast<bool*>(out) = true;
  };
  if (!pulse.Complete(pa_context_get_sink_info_by_name(pulse.context(), sinkName.c_str(), onSink, &found)) ||
      !found) {
    ZELOG_LINE(3, "Failed to active selected audio endpoint device.");
    ZELOG_LINE(5, "PulseAudio default sink \"%s\" not found", sinkName.c_str());
    return mute_result::SinkNotFound;
  }
  // Stays 0 unless the server confirms the change, so a completed but refused request ends as
  // MuteRefused.
  int success = 0;
  auto onDone = [](pa_context*, int ok, void* out) { *static_cast<int*>(out) = ok; };
  if (!pulse.Complete(pa_context_set_sink_mute_by_name(pulse.context(), sinkName.c_str(), mute, onDone, &success)) ||
      !success) {
    ZELOG_LINE(3, "Failed to set audio device mute status.");
    ZELOG_LINE(5, "PulseAudio: %s", pulse.Error());
    return mute_result::MuteRefused;
  }
  return mute_result::Ok;
}

std::vector<Microphone> ListMicrophones(const char* server) {
  std::vector<Microphone> names;
  PulseConnection pulse;
  if (!pulse.HasClient() || !pulse.Connect(server)) {
    ZELOG_LINE(3, "no PulseAudio server: no microphones");
    return names;
  }
  auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* out) {
    // Skips the monitor sources, which carry a sink's output rather than a microphone.
    if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX) return;
    static_cast<std::vector<Microphone>*>(out)->push_back(
        {info->name, info->description ? info->description : info->name});
  };
  // A list cut short is dropped rather than returned in part. The caller sees the same empty
  // result as with no server or no microphones.
  if (!pulse.Complete(pa_context_get_source_info_list(pulse.context(), onSource, &names))) names.clear();
  return names;
}

}  // namespace platform

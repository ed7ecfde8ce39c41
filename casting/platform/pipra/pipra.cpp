// The pipeline on X11 and PulseAudio: screens, windows and microphones answered from the desktop; the selected
// screen or window captured, encoded and sent to the receiver's video port over UDP or TCP with the kept encode
// settings, and what the PC plays sent to its audio port.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "casting/platform/display/audio_devices.h"
#include "casting/platform/display/screens.h"
#include "casting/platform/display/x11_event_thread.h"
#include "casting/platform/pipra/audio_pipeline.h"
#include "casting/platform/pipra/pipra.h"
#include "casting/platform/pipra/video_pipeline.h"
#include "casting/platform/pipra/window_list.h"

#define PIPRA_LINE(level, fmt, ...) \
  pipra_trace((level), "%s:%d (%s) " fmt, __FILE_NAME__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

namespace pipra {
namespace {

constexpr int kWholeDesktop = -1;
constexpr int kNoWindow = -1;
constexpr int kFailed = -1;

// The callers' connection, opened with the error handler in place before any other connection of ours exists.
Display* OpenDisplay() {
  Display* display = XOpenDisplay(nullptr);
  IgnoreVanishedWindowErrors(display);
  return display;
}

struct MediaTarget {
  std::string ip;
  uint16_t videoPort = 0, audioPort = 0, mousePort = 0;
  int videoBitrateKbps = 0, videoFt = 0, audioFt = 0;
};

class Pipra final : public PipraIntf {
 public:
  explicit Pipra(OvraTranType tranType)
      : videoTcp_(tranType == OvraTranVideoTcp),
        display_(OpenDisplay()),
        events_(std::make_unique<platform::X11EventThread>(
            nullptr, platform::X11EventThread::Handlers{
                         [](Display* d) { XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask); },
                         [this](Display*, XEvent& e) { OnEvent(e); }, [this](Display* d) { Settled(d); }})) {
    if (!display_) PIPRA_LINE(3, "no display: one screen, no windows");
  }
  ~Pipra() override {
    // The host deletes without stopping first.
    video_.Stop();
    audio_.Stop();
    events_.reset();  // no notification after this
    if (display_) XCloseDisplay(display_);
  }

  int initialize() override { return 0; }

  int screenCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(platform::ReadScreens(display_).size());
  }

  int setScreen(int id) override {
    std::lock_guard lock(mutex_);
    const int count = static_cast<int>(platform::ReadScreens(display_).size());
    if (id != kWholeDesktop && (id < 0 || id >= count)) return kFailed;
    screen_ = id;
    window_ = kNoWindow;
    return 0;
  }

  int requestWindowList() override {
    if (!events_->Running()) return kFailed;
    std::lock_guard lock(mutex_);
    listRequested_ = true;
    events_->Wake();
    return 0;
  }

  int getWindowList(intptr_t records) override {
    std::lock_guard lock(mutex_);
    if (!display_) return 0;
    const std::vector<TopLevelWindow> windows = ReadWindowList(display_);
    const int count = std::min(static_cast<int>(windows.size()), kPipraMaxWindows);
    if (auto* const* slots = reinterpret_cast<PipraWindowRecord* const*>(records)) {
      for (int i = 0; i < count; ++i) {
        if (slots[i]) FillRecord(windows[i], *slots[i]);
      }
    }
    return count;
  }

  int selectWindow(int id) override {
    std::lock_guard lock(mutex_);
    if (!display_) return kFailed;
    const std::vector<TopLevelWindow> windows = ReadWindowList(display_);
    const bool listed =
        std::any_of(windows.begin(), windows.end(), [id](const TopLevelWindow& w) { return w.id == Window(id); });
    if (id < 0 || !listed) return kFailed;
    window_ = id;
    return 0;
  }

  int micphoneCount() override {
    std::vector<platform::Microphone> found = platform::ListMicrophones();
    std::lock_guard lock(mutex_);
    microphones_ = std::move(found);
    return static_cast<int>(microphones_.size());
  }

  // Indexes refer to the list of the last micphoneCount, read now if there was none.
  int micphoneName(int index, char* name) override {
    if (MicrophonesUnread()) micphoneCount();
    std::lock_guard lock(mutex_);
    if (!name || index < 0 || index >= static_cast<int>(microphones_.size())) return kFailed;
    const std::string& text = microphones_[index].description;
    const size_t n = std::min(text.size(), size_t(kPipraMicphoneNameSize - 1));
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    return 0;
  }

  int selectMicphone(int id) override {
    if (MicrophonesUnread()) micphoneCount();
    std::lock_guard lock(mutex_);
    if (id < 0 || id >= static_cast<int>(microphones_.size())) return kFailed;
    microphone_ = microphones_[id].name;
    return 0;
  }

  int setEncodeConfig(const PipraEncodeConfig* config) override { return KeepConfig(config); }
  int changeEncodeConfig(const PipraEncodeConfig* config) override {
    return KeepConfig(config) == 0 ? ApplyToRun() : kFailed;
  }
  // The captured monitor may have moved or changed size: its area is read again.
  int applyDisplayChange(const PipraEncodeConfig* config) override {
    return KeepConfig(config) == 0 ? ApplyToRun() : kFailed;
  }

  int startTcpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort) override {
    return KeepTarget(true, {ip ? ip : "", videoPort, audioPort, mousePort});
  }
  int startUdpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort, int videoBitrateKbps,
                    int videoFt, int audioFt) override {
    return KeepTarget(false, {ip ? ip : "", videoPort, audioPort, mousePort, videoBitrateKbps, videoFt, audioFt});
  }
  int setTransport(int videoTcp) override {
    std::lock_guard lock(mutex_);
    videoTcp_ = videoTcp == OvraTranVideoTcp;
    return 0;
  }

  int startCapture() override {
    VideoSettings settings;
    std::string error;
    if (!CaptureSettings(settings, error) || !video_.Start(settings, error)) {
      PIPRA_LINE(2, "video capture failed to start: %s", error.c_str());
      KeepError(error);
      return kFailed;
    }
    PIPRA_LINE(4, "sending video to %s:%u over %s", settings.host.c_str(), unsigned(settings.port),
               settings.tcp ? "TCP" : "UDP");
    StartAudio();
    return 0;
  }
  int stopCapture() override {
    video_.Stop();
    audio_.Stop();
    return 0;
  }
  int isCapturing() override { return video_.Running() ? 1 : 0; }
  int handleReceiverRequest() override { return 0; }
  int pauseMedia() override { return SetPaused(true); }
  int resumeMedia() override { return SetPaused(false); }

  int setNotify(PipraNotify* notify) override {
    std::lock_guard lock(mutex_);
    notify_ = notify;
    return 0;
  }

  // The whole desktop has no single monitor to be virtual: false.
  bool isVirtualScreen() override {
    std::lock_guard lock(mutex_);
    const std::vector<platform::ScreenEntry> screens = platform::ReadScreens(display_);
    return screen_ >= 0 && screen_ < static_cast<int>(screens.size()) && screens[screen_].isVirtual;
  }

  int targetWindow() override {
    std::lock_guard lock(mutex_);
    return window_;
  }

  int setMaxEncodeResolution(int width, int height) override {
    std::lock_guard lock(mutex_);
    maxWidth_ = width;
    maxHeight_ = height;
    return 0;
  }

  int captureWidth() override { return CaptureSize().first; }
  int captureHeight() override { return CaptureSize().second; }
  int setVideoPayloadType(int payloadType) override {
    if (payloadType < 96 || payloadType > 127) return kFailed;
    std::lock_guard lock(mutex_);
    videoPayloadType_ = static_cast<unsigned>(payloadType);
    return 0;
  }

  int lastError(char* text, int size) override {
    std::lock_guard lock(mutex_);
    if (text && size > 0) {
      const size_t kept = std::min(lastError_.size(), size_t(size - 1));
      std::memcpy(text, lastError_.data(), kept);
      text[kept] = '\0';
    }
    return static_cast<int>(lastError_.size());
  }

  int unusedSlot11() override { return kFailed; }
  int unusedSlot13() override { return kFailed; }
  int unusedSlot15() override { return kFailed; }
  int unusedSlot20() override { return kFailed; }

 private:
  bool MicrophonesUnread() {
    std::lock_guard lock(mutex_);
    return microphones_.empty();
  }

  int KeepConfig(const PipraEncodeConfig* config) {
    if (!config) return kFailed;
    std::lock_guard lock(mutex_);
    config_ = *config;
    return 0;
  }

  // A live change reaches the going run; without one it waits for the next start.
  int ApplyToRun() {
    if (!video_.Running()) return 0;
    VideoSettings settings;
    std::string error;
    if (!CaptureSettings(settings, error) || !video_.Change(settings, error)) {
      PIPRA_LINE(2, "video capture failed to restart: %s", error.c_str());
      return kFailed;
    }
    return 0;
  }

  // The sound goes along with the picture where it can: a desktop without a sound server still casts its screen.
  void StartAudio() {
    AudioSettings settings;
    {
      std::lock_guard lock(mutex_);
      if (target_.audioPort == 0) return;
      if (!microphone_.empty()) settings.device = microphone_;  // a selected microphone replaces the PC's sound
      settings.host = target_.ip;
      settings.port = target_.audioPort;
    }
    std::string error;
    if (audio_.Start(settings, error)) {
      PIPRA_LINE(4, "sending audio to %s:%u", settings.host.c_str(), unsigned(settings.port));
    } else {
      PIPRA_LINE(3, "no audio is sent: %s", error.c_str());
    }
  }

  // The video's answer stands for both: audio may be missing on its own.
  int SetPaused(bool paused) {
    audio_.SetPaused(paused);
    return video_.SetPaused(paused) ? 0 : kFailed;
  }

  int KeepTarget(bool videoTcp, MediaTarget target) {
    std::lock_guard lock(mutex_);
    videoTcp_ = videoTcp;
    target_ = std::move(target);
    return 0;
  }

  // What the next run captures and where it sends, from the kept selection and settings.
  bool CaptureSettings(VideoSettings& settings, std::string& error) {
    std::lock_guard lock(mutex_);
    if (target_.ip.empty()) {
      error = "no receiver address: start the media transport first";
      return false;
    }
    if (target_.videoPort == 0) {
      error = "the receiver gave no video port";
      return false;
    }
    if (!display_) {
      error = "no display to capture";
      return false;
    }
    settings.display = DisplayString(display_);
    if (window_ != kNoWindow) {
      settings.window = Window(window_);
    } else if (screen_ != kWholeDesktop) {
      const std::vector<platform::ScreenEntry> screens = platform::ReadScreens(display_);
      if (screen_ >= static_cast<int>(screens.size())) {
        error = "screen " + std::to_string(screen_) + " is gone";
        return false;
      }
      const platform::ScreenEntry& screen = screens[screen_];
      settings.x = screen.x;
      settings.y = screen.y;
      settings.width = screen.width;
      settings.height = screen.height;
    }
    settings.encode = config_;
    settings.fallbackBitrateKbps = target_.videoBitrateKbps;
    settings.tcp = videoTcp_;
    settings.payloadType = videoPayloadType_;
    settings.host = target_.ip;
    settings.port = target_.videoPort;
    return true;
  }

  // A sound server that goes away ends the sound alone; the host hears of video failures only.
  void OnAudioError(int code, const std::string& message) {
    PIPRA_LINE(3, "audio pipeline error %d: %s; no audio is sent", code, message.c_str());
  }

  // On the run's bus thread, with no lock held, so the host may stop or restart from the notification.
  // The run has stopped for good: the host hears the one code that ends the capture and the session, never
  // GStreamer's own numbers, which overlap the session's end codes.
  void OnVideoError(int code, const std::string& message) {
    PIPRA_LINE(2, "video pipeline error %d: %s", code, message.c_str());
    KeepError(message);
    PipraNotify* notify;
    {
      std::lock_guard lock(mutex_);
      notify = notify_;
    }
    int failed = kPipraRunFailed;
    if (notify) notify->onPipelineError(&failed);
  }

  void KeepError(const std::string& text) {
    std::lock_guard lock(mutex_);
    lastError_ = text;
  }

  std::pair<int, int> CaptureSize() {
    std::lock_guard lock(mutex_);
    if (!display_) return {0, 0};
    int width = 0, height = 0;
    if (window_ != kNoWindow && ReadWindowSize(display_, Window(window_), width, height)) return {width, height};
    if (screen_ == kWholeDesktop) {
      const platform::VirtualDesktop desktop = platform::ReadVirtualDesktop(display_);
      return {desktop.width, desktop.height};
    }
    const std::vector<platform::ScreenEntry> screens = platform::ReadScreens(display_);
    if (screen_ >= static_cast<int>(screens.size())) return {0, 0};
    return {screens[screen_].width, screens[screen_].height};
  }

  // On the event thread: top-level windows are children of the root, so their destruction shows there.
  void OnEvent(const XEvent& event) {
    if (event.type != DestroyNotify) return;
    PipraNotify* notify;
    {
      std::lock_guard lock(mutex_);
      if (window_ == kNoWindow || Window(window_) != event.xdestroywindow.window) return;
      window_ = kNoWindow;
      notify = notify_;
    }
    PIPRA_LINE(4, "target window 0x%lx destroyed", event.xdestroywindow.window);
    if (notify) notify->onTargetWindowLost();
  }

  // On the event thread, with its own connection: a requested list goes to the host.
  void Settled(Display* display) {
    PipraNotify* notify;
    {
      std::lock_guard lock(mutex_);
      if (!listRequested_) return;
      listRequested_ = false;
      notify = notify_;
    }
    const std::vector<TopLevelWindow> windows = ReadWindowList(display);
    int count = std::min(static_cast<int>(windows.size()), kPipraMaxWindows);
    std::unique_ptr<PipraWindowRecord[]> records(new (std::nothrow) PipraWindowRecord[count > 0 ? count : 1]());
    if (!records) return;
    for (int i = 0; i < count; ++i) FillRecord(windows[i], records[i]);
    if (notify) notify->onWindowList(reinterpret_cast<intptr_t>(records.get()), &count);
  }

  std::mutex mutex_;  // guards everything below and the caller-side connection
  bool videoTcp_;
  unsigned videoPayloadType_ = 96;
  Display* display_;  // the callers' connection; the event thread has its own
  int screen_ = kWholeDesktop;
  int window_ = kNoWindow;
  std::string microphone_;  // the selected source's name; empty: what the PC plays
  std::vector<platform::Microphone> microphones_;
  PipraEncodeConfig config_{};
  MediaTarget target_;
  std::string lastError_;  // why the last start or run failed
  int maxWidth_ = 0, maxHeight_ = 0;
  bool listRequested_ = false;
  PipraNotify* notify_ = nullptr;
  std::unique_ptr<platform::X11EventThread> events_;
  VideoPipeline video_{[this](int code, const std::string& message) { OnVideoError(code, message); }};
  AudioPipeline audio_{[this](int code, const std::string& message) { OnAudioError(code, message); }};
};

}  // namespace
}  // namespace pipra

PipraIntf* createPipra(OvraTranType tranType, const char* logDirectory, const char* encoderExtConfig) {
  (void)logDirectory;      // logs go through the trace function
  (void)encoderExtConfig;  // the encoder takes its settings from the encode configuration alone
  return new (std::nothrow) pipra::Pipra(tranType);
}

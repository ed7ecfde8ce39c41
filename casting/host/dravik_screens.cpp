// What is cast and heard: screens and the display layout, windows, microphones, the loudspeakers' mute, and the
// screen geometry the reverse-input library scales the receiver's mouse to.
#include <X11/Xlib.h>

#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/host/dravik.h"
#include "casting/platform/display/audio_devices.h"
#include "casting/platform/zelog/zelog_line.h"

namespace dravik {
namespace {

constexpr int kWholeDesktop = -1;
enum ScreenKind : int { kVirtualScreen = 7, kPhysicalScreen = 8 };

// One short-lived connection per read: the host's threads and the display thread read at the same time, and an
// Xlib connection is not theirs to share.
struct DesktopRead {
  std::vector<platform::ScreenEntry> screens;
  platform::VirtualDesktop desktop{};
};
DesktopRead ReadDesktop() {
  Display* display = XOpenDisplay(nullptr);
  DesktopRead read{platform::ReadScreens(display), platform::ReadVirtualDesktop(display)};
  if (display != nullptr) XCloseDisplay(display);
  return read;
}

}  // namespace

int Dravik::RebuildScreens() {
  std::vector<platform::ScreenEntry> screens = ReadDesktop().screens;
  const int count = static_cast<int>(screens.size());
  std::lock_guard lock(state_);
  screens_ = std::move(screens);
  return count;
}

std::pair<int, int> Dravik::ScreenSize(int id) {
  if (id == kWholeDesktop) {
    const platform::VirtualDesktop desktop = ReadDesktop().desktop;
    return {desktop.width, desktop.height};
  }
  std::lock_guard lock(state_);
  if (id < kWholeDesktop || id >= static_cast<int>(screens_.size())) return {0, 0};
  return {screens_[id].width, screens_[id].height};
}

bool Dravik::IsVirtualScreen() {
  if (pipeline_ != nullptr) {
    ZELOG_LINE(4, "do pipra virtual screen check.");
    return pipeline_->isVirtualScreen();
  }
  ZELOG_LINE(4, "do dravik virtual screen check.");
  const int id = currentScreen_;
  std::lock_guard lock(state_);
  return id >= 0 && id < static_cast<int>(screens_.size()) && screens_[id].isVirtual;
}

void Dravik::SendScreenKind() {
  const bool isVirtual = IsVirtualScreen();
  if (isVirtual) ZELOG_LINE(4, "get virtual display");
  void* session = session_.load();
  if (session == nullptr) {
    ZELOG_LINE(2, "No valid session.");
    return;
  }
  SendOvraSessionUpdate(session, isVirtual ? kVirtualScreen : kPhysicalScreen, 0);
}

void Dravik::ResetReversePara() {
  ZELOG_LINE(4, "screen count via GetScreenList in Dravik is %d", RebuildScreens());
  const int id = currentScreen_;
  const auto [width, height] = ScreenSize(id);
  if (reverse_ != nullptr) reverse_->resetScreenParam(width, height, id);
}

int Dravik::screenCount() {
  int count = RebuildScreens();
  if (pipeline_ != nullptr) {
    count = pipeline_->screenCount();
    ZELOG_LINE(4, "%d", count);
  } else {
    count = RebuildScreens();
    ZELOG_LINE(4, "screen count via GetScreenList in Dravik is %d", count);
  }
  screenCount_ = count;
  return count;
}

int Dravik::setScreen(int id) {
  ZELOG_LINE(4, "Set Mirror screen.");
  const int result = pipeline_ != nullptr ? pipeline_->setScreen(id) : 0;
  currentScreen_ = id;
  if (result == 0) {
    // The pipeline casts the screen now, not a window, lost or not.
    selectedWindow_ = -1;
    lostWindow_ = -1;
  }
  if (pipeline_ != nullptr && pipeline_->isCapturing() && session_.load() != nullptr) SendScreenKind();
  if (screenCount() >= 2 && reverse_ != nullptr) {
    const auto [width, height] = ScreenSize(id);
    reverse_->resetScreenParam(width, height, id);
  }
  mirroring_ = true;
  ZELOG_LINE(4, "set screen ID: %d", id);
  return result;
}

int Dravik::onDisplayChange() {
  int stored = screenCount_;
  ZELOG_LINE(4, "onDisplayChange extend status:%d", stored);
  const int count = RebuildScreens();
  ZELOG_LINE(4, "screen count via GetScreenList in Dravik is %d", count);
  // The display thread and a host thread may both get here for one change: only one reports it.
  if (stored >= 2 && count == 1 && screenCount_.compare_exchange_strong(stored, 1)) {
    CallEnd(E_TARGET_WINDOW_NOT_EXIST);
  }
  const int id = currentScreen_;
  const auto [width, height] = ScreenSize(id);
  if (reverse_ != nullptr) reverse_->resetScreenParam(width, height, id);
  SendScreenKind();
  PipraEncodeConfig config;
  {
    std::lock_guard lock(state_);
    config = encode_;
  }
  if (pipeline_ != nullptr) pipeline_->applyDisplayChange(&config);
  return 0;
}

int Dravik::micphoneCount() { return pipeline_ != nullptr ? pipeline_->micphoneCount() : 0; }
int Dravik::micphoneName(int index, char* name) { return pipeline_ != nullptr ? pipeline_->micphoneName(index, name) : -1; }
int Dravik::selectMicphone(int id) {
  ZELOG_LINE(4, "The audio device id is %d", id);
  return pipeline_ != nullptr ? pipeline_->selectMicphone(id) : -1;
}

int Dravik::asyncWindowList() { return pipeline_ != nullptr ? pipeline_->requestWindowList() : -1; }
int Dravik::getWindowList(intptr_t records) { return pipeline_ != nullptr ? pipeline_->getWindowList(records) : 0; }
int Dravik::selectWindow(int id) {
  const int result = pipeline_ != nullptr ? pipeline_->selectWindow(id) : -1;
  windowSelected_ = result == 0;
  if (result == 0) {
    selectedWindow_ = id;
    lostWindow_ = -1;
  }
  return result;
}

int Dravik::setRenderDeviceVolumeMute(bool mute) {
  namespace r = platform::mute_result;
  const int result = platform::SetDefaultSinkMute(mute);
  switch (result) {
    case r::Ok: break;
    case r::NoClient: ZELOG_LINE(3, "Failed to set COM object thread model."); break;
    case r::NoServer: ZELOG_LINE(3, "Failed to get IMMDeviceEnumerator object."); break;
    case r::NoDefaultSink:
      ZELOG_LINE(3, "Failed to get default Console audio device with data flow direction eRender.");
      break;
    case r::SinkNotFound: ZELOG_LINE(3, "Failed to active selected audio endpoint device."); break;
    default: ZELOG_LINE(3, "Failed to set audio device mute status."); break;
  }
  return result;
}

}  // namespace dravik

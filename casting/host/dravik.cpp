// Dravik's lifecycle and the operations that only forward: construction in the order the host relies on, the
// reverse-input calls, discovery, and the notifications that pass straight through to the host.
#include "casting/host/dravik.h"

#include <algorithm>
#include <string>
#include <thread>

#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/platform/mdns_responder/ovm_dns_responder.h"
#include "casting/platform/zelog/zelog_line.h"

namespace dravik {
namespace {

constexpr char kSdkVersion[] = "2.0.21";
constexpr char kSdkBuild[] = "20221103.001";

MirrorConfig InitialMirrorConfig() {
  MirrorConfig config{};
  config.framerate = 15;
  config.preset = 1;
  config.qp = 23;
  config.bitrate = 2000;
  config.gop = 30;
  return config;
}

}  // namespace

Dravik::Dravik(const DravikPara& para, std::string logDir, int localBits, PipelineFactory createPipeline)
    : notify_(para.notify),
      reverseNotify_(para.reverseNotify),
      logDir_(std::move(logDir)),
      maxEncodeWidth_(para.maxEncodeWidth),
      maxEncodeHeight_(para.maxEncodeHeight),
      discovery_([this](const ovra::ReceiverRecord& record) {
        if (notify_ != nullptr) notify_->onServerDetected(&record);
      }),
      localBits_(localBits),
      plan_(TransportPlan::FromBits(localBits)),
      deviceName_(para.deviceName != nullptr ? para.deviceName : ""),
      senderId_(para.senderId != nullptr ? para.senderId : "") {
  ZELOG_LINE(4, "SDK Version:%s Build %s", kSdkVersion, kSdkBuild);
  ZELOG_LINE(4, "Start create Pipra max_enc_res_width:%d max_enc_res_height:%d", maxEncodeWidth_, maxEncodeHeight_);
  pipeline_.reset(
      createPipeline(plan_.videoTcp ? OvraTranVideoTcp : OvraTranUdpFt, logDir_.c_str(), para.encoderExtConfig));
  if (pipeline_ != nullptr) {
    pipeline_->setMaxEncodeResolution(maxEncodeWidth_, maxEncodeHeight_);
    pipeline_->initialize();
    pipeline_->setNotify(this);
  } else {
    ZELOG_LINE(2, "no media pipeline: screens come from the display, nothing is cast");
  }
  mirror_ = InitialMirrorConfig();
  encode_ = mirror_;
  RebuildScreens();
  reverse_.reset(createReverseAdapter());
  if (reverse_ != nullptr) ZELOG_LINE(4, "Mouse reverse control module is support");
  sendInf_ = std::make_unique<OvraV2SendInf>();
  if (!sendInf_->Init(deviceName_.c_str(), senderId_.c_str())) ZELOG_LINE(2, "InitOvraSender failed");
  OvraV2SendInf::Bind(this, Handlers());
  watcher_ = std::make_unique<platform::DisplayChangeWatcher>(
      nullptr, platform::DisplayChangeWatcher::Callbacks{[this] { OnWatchedDisplayChange(); },
                                                         [this](bool locked) { notifyScreenLock(locked); }});
  if (!watcher_->Running()) ZELOG_LINE(3, "no display: display changes are not followed");
  // Only checks that the system's DNS-SD service answers, and logs it; it may take a moment, so not here.
  std::thread([] { StartOvBonjourService(); }).detach();
}

Dravik::~Dravik() {
  ZELOG_LINE(5, "~Dravik");
  watcher_.reset();  // joined, not detached: it calls into this object
  ZELOG_LINE(4, "Dravik::UnInit");
  // The session is this object's even when a newer one keeps the sender: left behind, it would stay the
  // sender's one session and refuse every login of the newer object.
  if (sendInf_ != nullptr) {
    if (void* session = session_.exchange(nullptr)) HangUp(session);
  }
  // The sender is process-wide: a newer object that took over the slots keeps it running. Otherwise the loop is
  // joined here, so no handler runs after this.
  if (sendInf_ != nullptr && OvraV2SendInf::Holds(this)) sendInf_->Fini();
  OvraV2SendInf::Unbind(this);
  sendInf_.reset();
  pipeline_.reset();
  reverse_.reset();
}

void Dravik::OnWatchedDisplayChange() {
  pipra_trace(4, "%s(%d): WM_DISPLAYCHANGE", __FILE_NAME__, __LINE__);
  if (isMirroring()) {
    pipra_trace(4, "%s(%d): do display change procedure", __FILE_NAME__, __LINE__);
    onDisplayChange();
  } else {
    pipra_trace(4, "%s(%d): skip display change procedure", __FILE_NAME__, __LINE__);
    pipra_trace(4, "%s(%d): Invalid mirror status", __FILE_NAME__, __LINE__);
  }
}

int Dravik::startServerDetecting() { return discovery_.startServerDetecting(); }
int Dravik::stopServerDetecting() { return discovery_.stopServerDetecting(); }

void Dravik::notifyScreenLock(bool locked) {
  if (notify_ != nullptr) notify_->onScreenLock(locked);
}

int Dravik::getTransType() {
  std::lock_guard lock(state_);
  return plan_.videoTcp;
}

bool Dravik::isMirroring() { return pipeline_ != nullptr && pipeline_->isCapturing() != 0 && mirroring_; }

void Dravik::setHeartbeatPara(int interval, int lostMax, int lostWarn) {
  SetOvraHeartbeatPara(interval, lostMax, lostWarn);
}
void Dravik::setTestMediaAudioLostDen(int density) { SetOvraTestMediaAudioLostDen(density); }
void Dravik::setTestMediaVideoLostDen(int density) { SetOvraTestMediaVideoLostDen(density); }
void Dravik::setTestCtrlLostDen(int density) { SetOvraTestCtrlLostDen(density); }

int Dravik::initReverse(const char* deviceId, const char* deviceName) {
  if (reverse_ == nullptr) return -1;
  const int screen = currentScreen_;
  const auto [width, height] = ScreenSize(screen);
  return reverse_->init(deviceId, deviceName, width, height, screen, this) ? 0 : -1;
}
int Dravik::openReverse() { return reverse_ != nullptr && reverse_->open() ? 0 : -1; }
void Dravik::registerToReceiver(const char* ip) {
  if (reverse_ != nullptr && ip != nullptr) reverse_->registerToReceiver(ip, 8186);
}
void Dravik::closeReverse() {
  if (reverse_ != nullptr) reverse_->close();
}
void Dravik::setDeviceName(const char* name) {
  if (reverse_ != nullptr && name != nullptr) reverse_->resetDeviceName(name);
}

void Dravik::onReverseEvent(const char* ip, const char* ip2, const char* name, const char* pin) {
  if (reverseNotify_ != nullptr) reverseNotify_->onReverseEvent(ip, ip2, name, pin);
}

void Dravik::onPipelineError(int* code) {
  const int error = code != nullptr ? *code : 0;
  if (error != kPipraRunFailed) {
    CallEnd(error);
    return;
  }
  if (stoppingCapture_ > 0) {
    // A run this side is stopping or replacing may fail on its way out (the receiver that hung up has closed
    // the video connection): that is not a new end, and the next session's handlers must not hear it.
    ZELOG_LINE(3, "the video run failed while its capture was being stopped: %s", PipelineError().c_str());
    return;
  }
  if (pipeline_->isCapturing()) StopCapture();
  void* const session = session_.load();
  if (session != nullptr && session == reportedEnded_.load()) {
    // The session this capture served has ended and said so (the receiver hung up, and then closed the
    // video connection): the call is not ended a second time.
    ZELOG_LINE(3, "the video run failed after its session ended: %s", PipelineError().c_str());
    return;
  }
  if (void* live = session_.exchange(nullptr)) HangUp(live);
  mirroring_ = false;
  CallEnd(error, false, "video stopped: " + PipelineError());
}

void Dravik::onWindowList(intptr_t list, int* count) {
  if (notify_ != nullptr) notify_->onWindowList(list, count);
}

void Dravik::onTargetWindowLost() {
  windowSelected_ = false;
  lostWindow_ = selectedWindow_.exchange(-1);
  if (notify_ != nullptr) notify_->onTargetWindowLost();
}

namespace {

std::string EndText(int code, bool byReceiver) {
  if (byReceiver) {
    return code == kReceiverHungUp ? "the receiver hung up"
                                   : "the receiver refused the call (error " + std::to_string(code) + ")";
  }
  switch (code) {
    case 0: return "ended here";
    case kNullPin: return "no PIN was given";
    case kConnectionLost: return "the receiver did not answer in time";
    case kNoSessionCreated: return "no session could be made";
    case -17: return "heartbeats lost";
    case -31: return "the receiver's heartbeat answer carried an error";
    case E_TARGET_WINDOW_NOT_EXIST: return "the cast window or screen is gone";
    case E_MEDIA_NOT_STARTED: return "video could not start";
    default: return "the session ended (" + std::to_string(code) + ")";
  }
}

}  // namespace

void Dravik::KeepEnd(int result, bool byReceiver, const std::string& text) {
  const std::string shown = text.empty() ? EndText(result, byReceiver) : text;
  std::lock_guard lock(endLock_);
  lastEnd_.code = result;
  lastEnd_.byReceiver = byReceiver ? 1 : 0;
  const size_t kept = std::min(shown.size(), sizeof lastEnd_.text - 1);
  shown.copy(lastEnd_.text, kept);
  lastEnd_.text[kept] = '\0';
}

int Dravik::lastEnd(DravikLastEnd* end) {
  if (end == nullptr) return -1;
  std::lock_guard lock(endLock_);
  *end = lastEnd_;
  return 0;
}

void Dravik::StopCapture() {
  const CaptureEnding stopping(stoppingCapture_);
  pipeline_->stopCapture();
}

std::string Dravik::PipelineError() {
  char text[sizeof DravikLastEnd::text] = "";
  if (pipeline_ == nullptr || pipeline_->lastError(text, sizeof text) <= 0) return "the pipeline gave no reason";
  return text;
}

void Dravik::CallEnd(int result, bool byReceiver, const std::string& text) {
  KeepEnd(result, byReceiver, text);
  NotifyCallEnd(result);
}

void Dravik::NotifyCallEnd(int result) {
  if (notify_ != nullptr) notify_->onCallEnd(&result);
}

void Dravik::HangUp(void* session) {
  if (session != nullptr) hungUp_ = session;
  DestroyOvraSession(session);
}

}  // namespace dravik

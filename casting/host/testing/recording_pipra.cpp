/*
 * Stands between the host and the real pipeline: the recording setters note their arguments under
 * mutex_, then pass the call on with the lock released and return the real pipeline's answer. The
 * getters return copies under the same mutex, so a test can read them while the host works on
 * another thread. Capture state and start errors are kept here, and failures planned with
 * FailStarts or FailLate surface later through startCapture, lastError, stopCapture and
 * isCapturing.
 */
#include "casting/host/testing/recording_pipra.h"

#include <algorithm>

namespace dravik_testing {

std::vector<int> RecordingPipra::transports() const {
  std::lock_guard lock(mutex_);
  return transports_;
}
std::optional<MediaStart> RecordingPipra::mediaStart() const {
  std::lock_guard lock(mutex_);
  return mediaStart_;
}
std::optional<PipraEncodeConfig> RecordingPipra::encodeConfig() const {
  std::lock_guard lock(mutex_);
  return encodeConfig_;
}
std::optional<PipraEncodeConfig> RecordingPipra::changedConfig() const {
  std::lock_guard lock(mutex_);
  return changedConfig_;
}
int RecordingPipra::encodeConfigCount() const {
  std::lock_guard lock(mutex_);
  return encodeConfigCount_;
}
int RecordingPipra::displayChanges() const {
  std::lock_guard lock(mutex_);
  return displayChanges_;
}

int RecordingPipra::setEncodeConfig(const PipraEncodeConfig* config) {
  {
    std::lock_guard lock(mutex_);
    // A null config is still counted and passed on, but the last recorded one stays in place.
    if (config) encodeConfig_ = *config;
    ++encodeConfigCount_;
  }
  return real_->setEncodeConfig(config);
}

int RecordingPipra::changeEncodeConfig(const PipraEncodeConfig* config) {
  {
    std::lock_guard lock(mutex_);
    if (config) changedConfig_ = *config;
  }
  return real_->changeEncodeConfig(config);
}

int RecordingPipra::startTcpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort) {
  {
    std::lock_guard lock(mutex_);
    mediaStart_ = MediaStart{true, ip ? ip : "", videoPort, audioPort, mousePort};
  }
  return real_->startTcpMedia(ip, videoPort, audioPort, mousePort);
}

int RecordingPipra::startUdpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort,
                                  int videoBitrateKbps, int videoFt, int audioFt) {
  {
    std::lock_guard lock(mutex_);
    mediaStart_ = MediaStart{false, ip ? ip : "", videoPort, audioPort, mousePort, videoBitrateKbps, videoFt, audioFt};
  }
  return real_->startUdpMedia(ip, videoPort, audioPort, mousePort, videoBitrateKbps, videoFt, audioFt);
}

int RecordingPipra::setVideoPayloadType(int payloadType) {
  {
    std::lock_guard lock(mutex_);
    // Recorded only after a start; the next start replaces the whole record, so the type is 0
    // again until it is set anew.
    if (mediaStart_) mediaStart_->videoPayloadType = payloadType;
  }
  return real_->setVideoPayloadType(payloadType);
}

int RecordingPipra::startCapture() {
  real_->startCapture();  // says in the log that nothing is captured yet
  std::lock_guard lock(mutex_);
  // An empty reason means that no failure is planned.
  if (!startFailure_.empty()) return -1;
  capturing_ = true;
  return 0;
}

void RecordingPipra::FailStarts(std::string reason) {
  std::lock_guard lock(mutex_);
  startFailure_ = std::move(reason);
}

int RecordingPipra::lastError(char* text, int size) {
  std::lock_guard lock(mutex_);
  if (text != nullptr && size > 0) {
    // One byte is kept for the terminator: a 5-character reason with size 4 copies 3 characters
    // and still returns 5, the full length.
    const size_t kept = std::min(startFailure_.size(), size_t(size - 1));
    startFailure_.copy(text, kept);
    text[kept] = '\0';
  }
  return static_cast<int>(startFailure_.size());
}

void RecordingPipra::FailLate(LateFailure when) {
  std::lock_guard lock(mutex_);
  lateFailure_ = when;
}

// Hands out a planned failure once, as the reset makes the next call return null.
PipraNotify* RecordingPipra::TakeLateFailure(LateFailure when) {
  if (lateFailure_ != when) return nullptr;
  lateFailure_.reset();
  capturing_ = false;
  return notify_;
}

// Call this without mutex_: the listener may call back into this object, and std::mutex is not
// recursive. `code` lives only for the length of the callback.
void RecordingPipra::ReportFailure(PipraNotify* notify) {
  if (notify == nullptr) return;
  int code = kPipraRunFailed;
  notify->onPipelineError(&code);
}

int RecordingPipra::setNotify(PipraNotify* notify) {
  {
    std::lock_guard lock(mutex_);
    notify_ = notify;
  }
  return real_->setNotify(notify);
}

int RecordingPipra::stopCapture() {
  PipraNotify* failed;
  {
    std::lock_guard lock(mutex_);
    capturing_ = false;
    failed = TakeLateFailure(LateFailure::kDuringStop);
  }
  ReportFailure(failed);
  return real_->stopCapture();
}

int RecordingPipra::isCapturing() {
  PipraNotify* failed;
  int capturing;
  {
    std::lock_guard lock(mutex_);
    // Taken before capturing_ is read, so the call that triggers the failure already answers 0.
    failed = TakeLateFailure(LateFailure::kAfterAsked);
    capturing = capturing_ ? 1 : 0;
  }
  ReportFailure(failed);
  return capturing;
}

int RecordingPipra::applyDisplayChange(const PipraEncodeConfig* config) {
  {
    std::lock_guard lock(mutex_);
    ++displayChanges_;
  }
  return real_->applyDisplayChange(config);
}

int RecordingPipra::setTransport(int videoTcp) {
  {
    std::lock_guard lock(mutex_);
    transports_.push_back(videoTcp);
  }
  return real_->setTransport(videoTcp);
}

}  // namespace dravik_testing

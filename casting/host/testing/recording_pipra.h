// A pipeline for the host's tests: the real libPipra.so answers screens, windows and microphones, and every
// setting the host hands down is recorded. Capture itself is not built in the real one yet, so its state is
// kept here: startCapture starts it and stopCapture ends it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "casting/platform/pipra/pipra.h"

namespace dravik_testing {

struct MediaStart {
  bool tcp = false;
  std::string ip;
  int videoPort = 0, audioPort = 0, mousePort = 0;
  int videoBitrateKbps = 0, videoFt = 0, audioFt = 0;
  int videoPayloadType = 0;  // 0: not given
};

class RecordingPipra final : public PipraIntf {
 public:
  explicit RecordingPipra(PipraIntf* real) : real_(real) {}
  ~RecordingPipra() override { delete real_; }

  // What the host said, in order and last.
  std::vector<int> transports() const;
  std::optional<MediaStart> mediaStart() const;
  std::optional<PipraEncodeConfig> encodeConfig() const;   // the last setEncodeConfig
  std::optional<PipraEncodeConfig> changedConfig() const;  // the last changeEncodeConfig
  int encodeConfigCount() const;
  int displayChanges() const;
  // Every later startCapture fails, with `reason` as the pipeline's last error.
  void FailStarts(std::string reason);
  // A run that fails on its own (the receiver that hung up has closed the video connection) reports it on its
  // own thread, whatever the host is doing: here while the next stopCapture stops it, or once the next
  // isCapturing has answered that nothing is captured.
  enum class LateFailure { kDuringStop, kAfterAsked };
  void FailLate(LateFailure when);

  int initialize() override { return real_->initialize(); }
  int screenCount() override { return real_->screenCount(); }
  int setScreen(int id) override { return real_->setScreen(id); }
  int requestWindowList() override { return real_->requestWindowList(); }
  int getWindowList(intptr_t records) override { return real_->getWindowList(records); }
  int selectWindow(int id) override { return real_->selectWindow(id); }
  int micphoneCount() override { return real_->micphoneCount(); }
  int micphoneName(int index, char* name) override { return real_->micphoneName(index, name); }
  int selectMicphone(int id) override { return real_->selectMicphone(id); }
  int setEncodeConfig(const PipraEncodeConfig* config) override;
  int unusedSlot11() override { return real_->unusedSlot11(); }
  int startTcpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort) override;
  int unusedSlot13() override { return real_->unusedSlot13(); }
  int startUdpMedia(const char* ip, uint16_t videoPort, uint16_t audioPort, uint16_t mousePort, int videoBitrateKbps,
                    int videoFt, int audioFt) override;
  int unusedSlot15() override { return real_->unusedSlot15(); }
  int startCapture() override;
  int stopCapture() override;
  int handleReceiverRequest() override { return real_->handleReceiverRequest(); }
  int isCapturing() override;
  int unusedSlot20() override { return real_->unusedSlot20(); }
  int applyDisplayChange(const PipraEncodeConfig* config) override;
  int setNotify(PipraNotify* notify) override;
  int setTransport(int videoTcp) override;
  int changeEncodeConfig(const PipraEncodeConfig* config) override;
  int pauseMedia() override { return real_->pauseMedia(); }
  int resumeMedia() override { return real_->resumeMedia(); }
  bool isVirtualScreen() override { return real_->isVirtualScreen(); }
  int targetWindow() override { return real_->targetWindow(); }
  int setMaxEncodeResolution(int width, int height) override { return real_->setMaxEncodeResolution(width, height); }
  int captureWidth() override { return real_->captureWidth(); }
  int captureHeight() override { return real_->captureHeight(); }
  int setVideoPayloadType(int payloadType) override;
  int lastError(char* text, int size) override;

 private:
  // Under mutex_: the host to tell when the failure planned for `when` is due now (it then captures nothing).
  PipraNotify* TakeLateFailure(LateFailure when);
  static void ReportFailure(PipraNotify* notify);

  PipraIntf* const real_;
  mutable std::mutex mutex_;
  std::vector<int> transports_;
  std::optional<MediaStart> mediaStart_;
  std::optional<PipraEncodeConfig> encodeConfig_, changedConfig_;
  int encodeConfigCount_ = 0;
  int displayChanges_ = 0;
  bool capturing_ = false;
  std::string startFailure_;
  PipraNotify* notify_ = nullptr;
  std::optional<LateFailure> lateFailure_;
};

}  // namespace dravik_testing

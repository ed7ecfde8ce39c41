// Dravik, the casting host object: logs in to a receiver through the protocol stack, drives the media pipeline,
// follows the display and keeps the reverse-input library told of the casted screen.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "casting/discovery/receiver_discovery.h"
#include "casting/host/dravik_itf.h"
#include "casting/host/encode_scene_store.h"
#include "casting/host/manual_event.h"
#include "casting/host/ovra_v2_send_itf.h"
#include "casting/host/transport_plan.h"
#include "casting/platform/display/display_change_watcher.h"
#include "casting/platform/display/screens.h"
#include "casting/platform/pipra/pipra.h"
#include "casting/reverse/ovra_reverse_itf.h"

namespace dravik {

// Working mirror settings: the same ten fields the pipeline is given.
using MirrorConfig = PipraEncodeConfig;

// Code handed to onCallEnd when the cast target went away (a window, or an extended screen).
inline constexpr int E_TARGET_WINDOW_NOT_EXIST = -30;
inline constexpr int kNoSessionCreated = -18;
inline constexpr int kNullPin = 3;
// The protocol stack's own reason for a receiver that never answered (its connect time-out).
inline constexpr int kConnectionLost = -6;
// The receiver hung up.
inline constexpr int kReceiverHungUp = 2;
// Mirroring could not start: the pipeline did not start its capture, so nothing would reach the receiver.
inline constexpr int E_MEDIA_NOT_STARTED = -32;

class Dravik final : public DravikIntf, public OvraReverseCallback, public PipraNotify {
 public:
  using PipelineFactory = std::function<PipraIntf*(OvraTranType, const char* logDir, const char* encoderExtConfig)>;

  // `createPipeline` stands for createPipra (tests put a recording pipeline in its place).
  Dravik(const DravikPara& para, std::string logDir, int localBits, PipelineFactory createPipeline);
  ~Dravik() override;

  // How long login waits for the session layer. Its own time-outs end every attempt within seconds; this limit
  // only keeps a host thread from hanging should an answer never come.
  static constexpr std::chrono::seconds kLoginWaitLimit{15};

  // DravikIntf
  int switchTransMode(int mode) override;
  void enableWeakNetworkFt(bool enable) override;
  int startServerDetecting() override;
  int stopServerDetecting() override;
  int probe(int) override { return 0; }
  int login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo,
            const LoginPara* para) override;
  int login(const char* ip, uint16_t port, const char* pin, const char* deviceName, const char* customInfo,
            int ignored) override;
  int login(const char* ip, uint16_t port, const char* pin) override;
  int login(const char* ip, uint16_t port) override;
  int setMirrorMode(int mode) override;
  int customVideoEncodecProperty(const CustomEncodeProperty* property) override;
  int onDisplayChange() override;
  int screenCount() override;
  int setScreen(int id) override;
  int micphoneCount() override;
  int micphoneName(int index, char* name) override;
  int selectMicphone(int id) override;
  int startMirror() override;
  int stopMirror() override;
  int requestFullscreen() override;
  int exitFullscreen() override;
  int reserved22() override { return 0; }
  int asyncWindowList() override;
  int getWindowList(intptr_t records) override;
  int selectWindow(int id) override;
  int reserved26() override { return 0; }
  void notifyScreenLock(bool locked) override;
  PipraIntf* getPipra() override { return pipeline_.get(); }
  int getTransType() override;
  int initReverse(const char* deviceId, const char* deviceName) override;
  int openReverse() override;
  void registerToReceiver(const char* ip) override;
  void closeReverse() override;
  void setDeviceName(const char* name) override;
  bool isMirroring() override;
  void setHeartbeatPara(int interval, int lostMax, int lostWarn) override;
  int setMachineMACAddr(const char* mac) override;
  int setCustomInfo(const char* info) override;
  int setRenderDeviceVolumeMute(bool mute) override;
  int pauseMedia() override;
  int resumeMedia() override;
  void setTestMediaAudioLostDen(int density) override;
  void setTestMediaVideoLostDen(int density) override;
  void setTestCtrlLostDen(int density) override;
  int changeVideoCodecParam(int width, int height, int bitrate, int framerate) override;
  int SetEncodeSceneConf(const char* text) override;
  int lastEnd(DravikLastEnd* end) override;

  // Stores new local transport bits; the next login applies them.
  void SetWeakNetFt(int bits);

  // OvraReverseCallback
  void onReverseEvent(const char* ip, const char* ip2, const char* name, const char* pin) override;
  // PipraNotify
  void onPipelineError(int* code) override;
  void onWindowList(intptr_t list, int* count) override;
  void onTargetWindowLost() override;

 private:
  // Where media goes, as the receiver's answer to the offer said; written on the loop thread.
  struct RemoteMedia {
    std::string ip;
    uint16_t videoPort = 0, audioPort = 0, mousePort = 0;
    int videoFt = 0, audioFt = 0, videoBitrateKbps = 0;
    int videoPayloadType = 96;  // 123 when the receiver took the second codec
  };

  struct Desktop {
    std::vector<platform::ScreenEntry> screens;
    platform::VirtualDesktop virtualDesktop;
  };

  // Session layer handlers (loop thread).
  SessionHandlers Handlers();
  void OnCreateOvraSessionError(void* session, int reason, bool byReceiver = false);
  int OnOvraOpenMedia(int videoPort, int audioPort, const OvraVideoCodecPara* codec);
  // The receiver's media record from its answer to the offer, or null when it is past the encoder's
  // limits (checked as its later updates are).
  const OvraVideoCodecPara* WithinLimits(const OvraVideoCodecPara* codec) const;
  int OnOvraOpenMediaV2(const OvraMediaDesp* media);
  void OnOvraSessionEnd(void* session, int error);
  // Ends `session` from this side (DestroyOvraSession, which sends the hang-up); its end report, whenever it
  // comes, then tells the host of an end it caused and already described.
  void HangUp(void* session);
  void OnOvraSessionUpdate(int ctrl);
  int OnOvraSessionNotify(int value);
  int OnUpdateMediaRspVideoCodecParamNegotiation(const OvraVideoCodecPara* codec);
  int OnGetCurVideoMediaCodecPara(OvraVideoCodecPara** list, int* count);
  // Records the session's result and releases login.
  void Finish(int result);
  // Keeps how the call ended for lastEnd (a text made from the code when none is given), then tells the host.
  void CallEnd(int result, bool byReceiver = false, const std::string& text = {});
  void NotifyCallEnd(int result);
  void KeepEnd(int result, bool byReceiver, const std::string& text);
  // Why the pipeline last failed, or a stand-in when it does not say.
  std::string PipelineError();
  // Stops the capture on purpose: a failure the run reports meanwhile ends nothing more.
  void StopCapture();
  // Counts a stop or replacement of the capture while it lives.
  class CaptureEnding {
   public:
    explicit CaptureEnding(std::atomic<int>& count) : count_(count) { ++count_; }
    ~CaptureEnding() { --count_; }
    CaptureEnding(const CaptureEnding&) = delete;
    CaptureEnding& operator=(const CaptureEnding&) = delete;

   private:
    std::atomic<int>& count_;
  };

  void ApplyTransport(int bits);
  // Rebuilds the screen list from the display; its length.
  int RebuildScreens();
  // Width and height of screen `id` (-1: the whole virtual desktop; 0 for an unknown id).
  std::pair<int, int> ScreenSize(int id);
  bool IsVirtualScreen();
  void ResetReversePara();
  void SendScreenKind();
  int SendFullscreen(int ctrl);
  // Copies the lookup's quantiser bounds for the encode size into the pipeline's configuration.
  void ApplySceneQp(PipraEncodeConfig& config);
  void OnWatchedDisplayChange();

  DravikNotify* const notify_;
  OvReverseNotify* const reverseNotify_;
  const std::string logDir_;
  const int maxEncodeWidth_, maxEncodeHeight_;
  std::unique_ptr<PipraIntf> pipeline_;
  std::mutex endLock_;
  DravikLastEnd lastEnd_{};                    // guarded by endLock_
  std::atomic<void*> hungUp_{nullptr};         // the session this side ended last
  std::atomic<void*> reportedEnded_{nullptr};  // the last session whose end the session layer reported
  std::unique_ptr<OvraReverseIntf> reverse_;
  std::unique_ptr<OvraV2SendInf> sendInf_;
  EncodeSceneStore scenes_;
  ovra::ReceiverDiscovery discovery_;
  ManualEvent connect_;

  // Guards what host threads, the loop thread, the pipeline's and the display thread share. Never held while
  // calling the protocol stack, the pipeline or the host's notifications.
  std::mutex state_;
  MirrorConfig mirror_{};
  PipraEncodeConfig encode_{};
  RemoteMedia media_;
  int result_ = 0;
  std::string remoteIp_;
  LoginPara loginPara_{};
  OvraVideoCodecPara receiverDesc_{}, updateDesc_{};
  bool hasReceiverDesc_ = false;
  int localBits_;
  TransportPlan plan_;
  std::string mac_, customInfo_, deviceName_, senderId_;
  std::vector<platform::ScreenEntry> screens_;
  bool sessionNotify_ = false;

  std::atomic<void*> session_{nullptr};
  std::atomic<int> screenCount_{1};
  std::atomic<int> currentScreen_{-1};
  std::atomic<bool> mirroring_{false};
  std::atomic<int> stoppingCapture_{0};  // stops and replacements of the capture under way, on any thread
  std::atomic<bool> windowSelected_{false};
  std::atomic<int> selectedWindow_{-1};
  // The window the pipeline lost: the pipeline forgets it, but a start must still learn it is gone.
  std::atomic<int> lostWindow_{-1};
  OvraVideoCodecPara codecPara_{};  // loop thread only; handed out by pointer

  std::unique_ptr<platform::DisplayChangeWatcher> watcher_;  // last: stopped first
};

}  // namespace dravik

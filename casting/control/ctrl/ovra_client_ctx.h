#pragma once
// The process-wide context behind the sender interface.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "casting/base/ov_event_ctx.h"
#include "casting/control/ctrl/ovra2_call_client.h"
#include "casting/control/ctrl/ovra2_ctrl_session.h"
#include "casting/control/ctrl/ovra_ctx_settings.h"
#include "casting/control/ctrl/ovra_sender_types.h"

namespace ovra {

class ProbeListener;

// The process-wide context behind the sender interface: settings, the host's callbacks, the probe
// listener, the event loop and at most one control session.
//
// Threads: the host calls in on its own threads. Starting and deleting sessions run on the loop
// thread; the current session is guarded by one lock that is never held while waiting for the loop.
// Sessions are accepted only between init and fini.
class OvraClientCtx : public Ovra2CtrlSessionOwner {
 public:
  static constexpr const char* kVersion = "V1.0.25_20200115";

  static OvraClientCtx& instance();

  OvraClientCtx(const OvraClientCtx&) = delete;
  OvraClientCtx& operator=(const OvraClientCtx&) = delete;

  bool init(const char* name, const OvraSendCallbacks* callbacks);
  void fini();
  // The session handle, or null while another session exists or when it cannot start.
  void* createSession(const OvraSessionParams& params);
  // Ignores anything but the current session.
  void destroySession(void* session);
  // Sends "update" on the current session; other handles are ignored.
  void sendSessionUpdate(void* session, int ctrl, int value);
  // Appends the host's codec entries for codecType to list.
  void GetCurConfVideoCodecInfo(Ovra2CallClient::MediaList& list, int codecType) override;
  void reNegotiateMedia(int codecType) override;

  void setAudioTranFt(int value);
  void setAudioTranType(int value) { settings_.audio_tran_type = value; }
  void setCtrlTranFt(int value);
  void setCtrlTranType(int value);
  void setDeviceType(int value);
  void setSenderId(const std::string& id);
  void SetHeartbeatPara(int interval, int lostMaxTimes, int lostWarnTimes);
  void setTestCtrlLostDen(int density);
  void setVideoSupportCodecFlag(int flag);
  void setVideoTranFt(int value);
  void setVideoTranType(int value);

  const OvraCtxSettings& settings() const override { return settings_; }
  bool initialised() const { return initialised_.load(); }
  std::string name() const;

  // Test aids: the loop's start delay (one second in the product), the time bases of the next
  // sessions, and the probe listener's port (0 when closed).
  void setLoopStartDelay(std::chrono::milliseconds delay) { loop_start_delay_ = delay; }
  void setSessionTiming(Ovra2CtrlSession::Timing timing);
  int probePort() const;

 private:
  // A session with the adapter that reports it to the host; freed on the loop thread, where the
  // session stops first.
  struct SessionHolder {
    ~SessionHolder();
    std::unique_ptr<Ovra2CtrlSessionUserImp> user;
    std::unique_ptr<Ovra2CtrlSession> session;
    uint64_t serial = 0;  // tells this holder from a later one at the same address
  };

  OvraClientCtx();
  // Loop thread: starts the holder's session and attaches its user. False when it cannot start.
  bool startHolder(SessionHolder* holder);
  // Hand the holder to the loop for deletion; with sessions_lock_ held while the loop accepts.
  static void postDeletion(SessionHolder* holder);
  Ovra2CtrlSession* currentSession() const;

  OvraCtxSettings settings_;
  std::atomic<bool> initialised_{false};
  std::atomic<std::chrono::milliseconds> loop_start_delay_{std::chrono::milliseconds(1000)};
  mutable std::mutex lifecycle_;   // init and fini
  OvraSendCallbacks callbacks_{};  // written by init before the loop thread starts
  std::string name_;
  std::unique_ptr<ProbeListener> probe_;

  mutable std::mutex sessions_lock_;
  SessionHolder* current_ = nullptr;
  uint64_t serial_ = 0;
  Ovra2CtrlSession::Timing timing_;
};

}  // namespace ovra

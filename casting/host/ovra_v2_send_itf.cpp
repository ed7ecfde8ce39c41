// The stack calls the table on its loop thread while a host thread may bind a newer object, so the slots are
// read and replaced under one lock; an entry calls a copy of its slot outside it, letting the handler call back
// into the sender interface.
#include "casting/host/ovra_v2_send_itf.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "casting/control/ctrl/ovra_sender_itf.h"
#include "casting/platform/zelog/zelog_line.h"

namespace dravik {
namespace {

constexpr int kDeviceTypePc = 5;

std::mutex gSlotsLock;
const void* gOwner = nullptr;
SessionHandlers gSlots;

template <typename Slot>
Slot Copy(Slot SessionHandlers::*slot) {
  std::lock_guard lock(gSlotsLock);
  return gSlots.*slot;
}

void OnCreateOvraSessionError(void* session, int reason) {
  if (auto f = Copy(&SessionHandlers::onCreateSessionError)) f(session, reason);
}
int OnOvraOpenMedia(void* session, const char* ip, int videoPort, int audioPort, int r1, int r2,
                    const OvraVideoCodecPara* codec) {
  auto f = Copy(&SessionHandlers::onOpenMedia);
  return f ? f(session, ip, videoPort, audioPort, r1, r2, codec) : -1;
}
int OnOvraOpenMediaV2(void* session, const OvraMediaDesp* media) {
  auto f = Copy(&SessionHandlers::onOpenMediaV2);
  if (!f) {
    ZELOG_LINE(2, "gOvraOpenMediaV2CB is null");
    return -1;
  }
  return f(session, media);
}
void OnOvraSessionEnd(void* session, int reason) {
  if (auto f = Copy(&SessionHandlers::onSessionEnd)) f(session, reason);
}
void OnOvraSessionUpdate(void* session, int ctrl, int value) {
  if (auto f = Copy(&SessionHandlers::onSessionUpdate)) f(session, ctrl, value);
}
int OnOvraSessionNotify(void* session, int status) {
  auto f = Copy(&SessionHandlers::onSessionNotify);
  return f ? f(session, status) : 0;
}
void OnOvraReceiverProbed(const char* ip, int port, const char* name, const char* serial) {
  if (auto f = Copy(&SessionHandlers::onReceiverProbed)) f(ip, port, name, serial);
}
int OnUpdateMediaRspVideoCodecParamNegotiation(void* session, const OvraVideoCodecPara* codec) {
  auto f = Copy(&SessionHandlers::onUpdateMediaNegotiation);
  return f ? f(session, codec) : 0;
}
int OnGetCurVideoMediaCodecPara(void* session, OvraVideoCodecPara** list, int* count, int codecType) {
  auto f = Copy(&SessionHandlers::onGetCurVideoMediaCodecPara);
  return f ? f(session, list, count, codecType) : 0;
}
int OnOvraSessionHeartbeatLost(void* session, int lostCount) {
  auto f = Copy(&SessionHandlers::onHeartbeatLost);
  return f ? f(session, lostCount) : 0;
}
int OnOvraSessionHeartbeatRecoverd(void* session) {
  auto f = Copy(&SessionHandlers::onHeartbeatRecovered);
  return f ? f(session) : 0;
}
void OnOvraSessionRefused(void* session, int error) {
  if (auto f = Copy(&SessionHandlers::onRefused)) f(session, error);
}

const OvraSendCallbacks kCallbacks = {
    OnCreateOvraSessionError,
    OnOvraOpenMedia,
    OnOvraOpenMediaV2,
    OnOvraSessionEnd,
    OnOvraSessionUpdate,
    OnOvraSessionNotify,
    OnOvraReceiverProbed,
    OnUpdateMediaRspVideoCodecParamNegotiation,
    OnGetCurVideoMediaCodecPara,
    OnOvraSessionHeartbeatLost,
    OnOvraSessionHeartbeatRecoverd,
    OnOvraSessionRefused,
};

}  // namespace

bool OvraV2SendInf::Init(const char* deviceName, const char* senderId) {
  OvraSenderConfig config{};
  // The flag false: media and control over TCP without fault tolerance until a login applies its plan.
  config.video_tran_type = 1;
  config.ctrl_tran_type = 1;
  config.video_codec_flag = 1;  // H.264, the stack's own default
  // Not applied by InitOvraSender (SetOvraHeartbeatPara sets them), filled with the stack's defaults.
  config.reserved_hb_interval = 2;
  config.reserved_hb_warn_times = 3;
  config.reserved_hb_max_times = 15;
  config.device_type = kDeviceTypePc;
  const char* id = senderId != nullptr ? senderId : "";
  std::memcpy(config.sender_id, id, std::min(std::strlen(id), sizeof(config.sender_id) - 1));
  return InitOvraSender(deviceName, &kCallbacks, &config);
}

void OvraV2SendInf::Fini() { FiniOvraSender(); }

void OvraV2SendInf::Bind(const void* owner, SessionHandlers handlers) {
  std::lock_guard lock(gSlotsLock);
  gOwner = owner;
  gSlots = std::move(handlers);
}

void OvraV2SendInf::Unbind(const void* owner) {
  SessionHandlers old;
  std::lock_guard lock(gSlotsLock);
  if (gOwner != owner) return;
  gOwner = nullptr;
  std::swap(old, gSlots);
}

bool OvraV2SendInf::Holds(const void* owner) {
  std::lock_guard lock(gSlotsLock);
  return gOwner == owner;
}

const OvraSendCallbacks& OvraV2SendInf::Callbacks() { return kCallbacks; }

}  // namespace dravik

/*
 * Forwards the host's flat calls to the one process-wide context, after handling the null
 * arguments that a C-style caller may pass. Session handles travel through as opaque pointers,
 * which the context compares with its current session. The trace function and the media loss
 * densities bypass the context and go to the log and to a separate loss-rate object.
 */
#include "casting/control/ctrl/ovra_sender_itf.h"

#include <cstring>
#include <string>

#include "casting/control/ctrl/ovra_client_ctx.h"
#include "casting/control/tran/ovra_media_test_lose_rate.h"

// The entry points stay global, like the C functions they stand for; their bodies use the kit.
using namespace ovra;

namespace {

OvraClientCtx& ctx() { return OvraClientCtx::instance(); }

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// The config is applied after every successful init, including one on a context that is already
// running.
bool InitOvraSender(const char* name, const OvraSendCallbacks* callbacks, const OvraSenderConfig* config) {
  if (!ctx().init(name, callbacks)) return false;
  if (config == nullptr) return true;
  // The length is bounded by the field, so an id that fills all 128 bytes needs no NUL.
  std::string senderId(config->sender_id, strnlen(config->sender_id, sizeof(config->sender_id)));
  // An empty id keeps the one set earlier. The numeric fields below have no such test: a zero is
  // passed on to its setter like any other value.
  if (!senderId.empty()) ctx().setSenderId(senderId);
  ctx().setAudioTranFt(config->audio_tran_ft);
  ctx().setAudioTranType(config->audio_tran_type);
  ctx().setVideoTranFt(config->video_tran_ft);
  ctx().setVideoTranType(config->video_tran_type);
  ctx().setVideoSupportCodecFlag(config->video_codec_flag);
  ctx().setCtrlTranType(config->ctrl_tran_type);
  ctx().setCtrlTranFt(config->ctrl_tran_ft);
  ctx().setDeviceType(config->device_type);
  return true;
}

void FiniOvraSender() { ctx().fini(); }

void* CreateOvraSessionEx(const OvraSessionParams* params) {
  if (params == nullptr) return nullptr;
  if (params->receiver_ip == nullptr) {
    OV_LOG(OV_LOG_ERROR, "no receiver_ip,invalid para");
    return nullptr;
  }
  // The copy is shallow: it shares the caller's texts, with null ones replaced by empty literals,
  // so the code behind it can read all of them without null checks.
  OvraSessionParams filled = *params;
  filled.pin = textOrEmpty(params->pin);
  filled.name = textOrEmpty(params->name);
  filled.mac = textOrEmpty(params->mac);
  filled.extinfo = textOrEmpty(params->extinfo);
  return ctx().createSession(filled);
}

void DestroyOvraSession(void* session) {
  if (session != nullptr) ctx().destroySession(session);
}

void SendOvraSessionUpdate(void* session, int ctrl, int value) {
  if (session != nullptr) ctx().sendSessionUpdate(session, ctrl, value);
}

void SetOvraSenderTrace(OvraSenderTraceFunc func) { ovLogSetTrace(func); }
void SetOvraAudioTranFt(int value) { ctx().setAudioTranFt(value); }
void SetOvraAudioTranType(int value) { ctx().setAudioTranType(value); }
void SetOvraHeartbeatPara(int interval, int lostMaxTimes, int lostWarnTimes) {
  ctx().SetHeartbeatPara(interval, lostMaxTimes, lostWarnTimes);
}
void SetOvraCtrlTranFt(int value) { ctx().setCtrlTranFt(value); }
void SetOvraCtrlTranType(int value) { ctx().setCtrlTranType(value); }
void SetOvraVideoTranFt(int value) { ctx().setVideoTranFt(value); }
void SetOvraVideoTranType(int value) { ctx().setVideoTranType(value); }
void SetOvraTestCtrlLostDen(int density) { ctx().setTestCtrlLostDen(density); }
// These densities apply to media rather than control traffic and can be set without touching the
// context.
void SetOvraTestMediaAudioLostDen(int density) { OvraMediaTestLoseRate::instance().setAudioLostDen(density); }
void SetOvraTestMediaVideoLostDen(int density) { OvraMediaTestLoseRate::instance().setVideoLostDen(density); }

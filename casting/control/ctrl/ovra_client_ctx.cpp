#include "casting/control/ctrl/ovra_client_ctx.h"

#include <cstdint>
#include <future>
#include <memory>

#include "casting/base/ov_log.h"
#include "casting/control/ctrl/probe_listener.h"

namespace ovra {

namespace {

unsigned addressOf(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

OvraClientCtx& OvraClientCtx::instance() {
  static OvraClientCtx* ctx = new OvraClientCtx();  // lives until the process ends
  return *ctx;
}

OvraClientCtx::OvraClientCtx() { OV_LOG(OV_LOG_INFO, "set video_trantype:%d", settings_.video_tran_type.load()); }

bool OvraClientCtx::init(const char* name, const OvraSendCallbacks* callbacks) {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (initialised_) return true;
  const char* shownName = name != nullptr ? name : "";
  OV_LOG(OV_LOG_INFO, "OvraClientCtx::init name:%s version:%s", shownName, kVersion);
  OvEventCtx& loop = OvEventCtx::instance();
  if (!loop.init()) {
    loop.fini();
    return false;
  }
  name_ = shownName;
  callbacks_ = callbacks != nullptr ? *callbacks : OvraSendCallbacks{};
  if (!probe_) {
    probe_ = std::make_unique<ProbeListener>(callbacks_);
    probe_->open();
  }
  loop.startLoop(loop_start_delay_.load());
  {
    // Sessions are accepted from now on: the loop that carries them exists.
    std::lock_guard<std::mutex> lock(sessions_lock_);
    initialised_ = true;
  }
  OV_LOG(OV_LOG_INFO, "OvraClientCtx::init name:%s done", shownName);
  return true;
}

void OvraClientCtx::fini() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_);
  {
    // No session is created from here on; the current one is deleted on the loop before it stops.
    std::lock_guard<std::mutex> lock(sessions_lock_);
    initialised_ = false;
    OV_LOG(OV_LOG_INFO, "OvraClientCtx::fini _curSession_ctx:0x%x", addressOf(current_));
    if (current_ != nullptr) postDeletion(current_);
    current_ = nullptr;
  }
  // Its read callback runs on the loop thread: close it there, after the work already posted.
  OvEventCtx::instance().loop().deleteLater(std::move(probe_));
  OV_LOG(OV_LOG_INFO, "OvraClientCtx::fini event_base_loopexit ");
  OvEventCtx::instance().fini();
}

std::string OvraClientCtx::name() const {
  std::lock_guard<std::mutex> lock(lifecycle_);
  return name_;
}

void* OvraClientCtx::createSession(const OvraSessionParams& params) {
  OvEventCtx& loop = OvEventCtx::instance();
  bool onLoop = loop.isLoopThread();
  auto* holder = new SessionHolder;
  // The holder is read only under the lock: once its start is posted, fini may delete it.
  Ovra2CtrlSession* session = nullptr;
  uint64_t serial = 0;
  auto started = std::make_shared<std::promise<bool>>();
  std::future<bool> outcome = started->get_future();
  {
    std::lock_guard<std::mutex> lock(sessions_lock_);
    // Refused before init (the session's events would go to a base that init frees) and once fini
    // has begun. The start is posted under the lock, so any later deletion of this session runs
    // after it; a loop that can no longer be reached refuses the post at once.
    bool refused = !initialised_ || current_ != nullptr;
    if (!refused) {
      holder->session = std::make_unique<Ovra2CtrlSession>(*this, params, timing_);
      session = holder->session.get();
      refused = !onLoop && loop.post([this, holder, started] { started->set_value(startHolder(holder)); }) != 0;
    }
    if (refused) {
      holder->session.reset();  // never started: nothing of it is on the loop
      delete holder;
      return nullptr;
    }
    serial = holder->serial = ++serial_;
    current_ = holder;  // taken before start, so a second creation is refused meanwhile
  }
  // On the loop thread no deletion can run before this returns.
  bool ok = onLoop ? startHolder(holder) : outcome.get();
  std::lock_guard<std::mutex> lock(sessions_lock_);
  if (current_ == nullptr || current_->serial != serial) return nullptr;  // fini took it and deletes it
  if (ok) return session;
  current_ = nullptr;
  postDeletion(holder);
  OV_LOG(OV_LOG_DEBUG, "session:0x%x", addressOf(session));
  return nullptr;
}

bool OvraClientCtx::startHolder(SessionHolder* holder) {
  if (!holder->session->start()) return false;
  // Attached in the same turn of the loop as start: no session event can slip in between.
  holder->user = std::make_unique<Ovra2CtrlSessionUserImp>(holder->session.get(), callbacks_);
  holder->session->setUser(holder->user.get());
  return true;
}

void OvraClientCtx::destroySession(void* session) {
  std::lock_guard<std::mutex> lock(sessions_lock_);
  if (current_ == nullptr || current_->session.get() != session) return;
  // Posted under the lock: fini cannot stop the loop in between.
  postDeletion(current_);
  current_ = nullptr;
  OV_LOG(OV_LOG_DEBUG, "session:0x%x", addressOf(session));
}

void OvraClientCtx::sendSessionUpdate(void* session, int ctrl, int value) {
  // Under the lock the session cannot be handed to deletion; its send is posted to the loop
  // before any later deletion.
  std::lock_guard<std::mutex> lock(sessions_lock_);
  if (current_ != nullptr && current_->session.get() == session) current_->session->sendUpdate(ctrl, value);
}

void OvraClientCtx::postDeletion(SessionHolder* holder) {
  OvEventCtx::instance().loop().deleteLater(std::unique_ptr<SessionHolder>(holder));
}

OvraClientCtx::SessionHolder::~SessionHolder() {
  OV_LOG(OV_LOG_INFO, "delete_ctrl_sesion 0x%x", addressOf(this));
  if (session) {
    session->stop();
    session->setUser(nullptr);
  }
}

Ovra2CtrlSession* OvraClientCtx::currentSession() const {
  std::lock_guard<std::mutex> lock(sessions_lock_);
  return current_ != nullptr ? current_->session.get() : nullptr;
}

void OvraClientCtx::GetCurConfVideoCodecInfo(Ovra2CallClient::MediaList& list, int codecType) {
  Ovra2CtrlSession* session = currentSession();
  if (callbacks_.OnGetCurVideoMediaCodecPara == nullptr || session == nullptr) return;
  OvraVideoCodecPara* entries = nullptr;
  int count = 0;
  callbacks_.OnGetCurVideoMediaCodecPara(session, &entries, &count, codecType);
  OV_LOG(OV_LOG_INFO, "GetCurConfVideoCodecInfo len:%d codec_type:0x%x", count, codecType);
  if (entries == nullptr) return;  // a count without an array gives nothing to read
  for (int i = 0; i < count; ++i) {
    auto media = std::make_shared<VideoMediaInfo>();
    media->framerate = entries[i].framerate;
    media->max_framerate = entries[i].max_framerate;
    media->bitrate = entries[i].bitrate;
    media->codec = entries[i].codec;
    media->width = entries[i].width;
    media->height = entries[i].height;
    list.push_back(std::move(media));
  }
}

void OvraClientCtx::reNegotiateMedia(int codecType) {
  OV_LOG(OV_LOG_INFO, "ReMediaNegotiation codec_type:%d", codecType);
  Ovra2CallClient::MediaList list;
  GetCurConfVideoCodecInfo(list, codecType);
  Ovra2CtrlSession* session = currentSession();
  if (session != nullptr && !list.empty()) session->sendUpdateMedia(list.front());
}

void OvraClientCtx::setSessionTiming(Ovra2CtrlSession::Timing timing) {
  std::lock_guard<std::mutex> lock(sessions_lock_);
  timing_ = timing;
}

int OvraClientCtx::probePort() const {
  std::lock_guard<std::mutex> lock(lifecycle_);
  return probe_ != nullptr ? probe_->port() : 0;
}

void OvraClientCtx::setAudioTranFt(int value) {
  settings_.audio_tran_ft = value;
  OV_LOG(OV_LOG_INFO, "set AudioTranFt:%d", value);
}

void OvraClientCtx::setCtrlTranFt(int value) {
  settings_.ctrl_tran_ft = value;
  OV_LOG(OV_LOG_INFO, "set ctrl_tranft:%d", value);
}

void OvraClientCtx::setCtrlTranType(int value) {
  settings_.ctrl_tran_type = value == 0 ? 0 : 1;
  OV_LOG(OV_LOG_INFO, "set _ctrl_trantype:%d", settings_.ctrl_tran_type.load());
}

void OvraClientCtx::setDeviceType(int value) {
  settings_.device_type = value;
  OV_LOG(OV_LOG_INFO, "set device_type:%d", value);
}

void OvraClientCtx::setSenderId(const std::string& id) {
  settings_.setSenderId(id);
  OV_LOG(OV_LOG_INFO, "set sender_id:%s", id.c_str());
}

void OvraClientCtx::SetHeartbeatPara(int interval, int lostMaxTimes, int lostWarnTimes) {
  settings_.heartbeat_interval = interval < 0 ? 2 : interval;
  settings_.heartbeat_lost_max_times = lostMaxTimes < 0 ? 15 : lostMaxTimes;
  settings_.heartbeat_lost_warn_times = lostWarnTimes < 0 ? 15 : lostWarnTimes;
  OV_LOG(OV_LOG_INFO, "SetHeartbeatPara heartbeat_interval:%d heartbeat_lost_max_times:%d heartbeat_lost_warn_times:%d",
         settings_.heartbeat_interval.load(), settings_.heartbeat_lost_max_times.load(),
         settings_.heartbeat_lost_warn_times.load());
}

void OvraClientCtx::setTestCtrlLostDen(int density) {
  settings_.test_ctrl_lost_den = density;
  OV_LOG(OV_LOG_INFO, "set _test_ctrl_lost_den:%d", density);
}

void OvraClientCtx::setVideoSupportCodecFlag(int flag) {
  settings_.video_codec_flag = flag;
  OV_LOG(OV_LOG_INFO, "set video_support_codec_flag:%d", flag);
}

void OvraClientCtx::setVideoTranFt(int value) {
  settings_.video_tran_ft = value;
  OV_LOG(OV_LOG_INFO, "set VideoTranFt:%d", value);
}

void OvraClientCtx::setVideoTranType(int value) {
  settings_.video_tran_type = value;
  OV_LOG(OV_LOG_INFO, "set video_trantype:%d", value);
}

}  // namespace ovra

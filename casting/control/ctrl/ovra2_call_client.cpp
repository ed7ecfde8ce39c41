#include "casting/control/ctrl/ovra2_call_client.h"

#include "casting/base/ov_event_ctx.h"
#include "casting/control/ctrl/msg_fields.h"
#include "casting/control/ctrl/ovra2_call_msgs.h"
#include "casting/control/ctrl/ovra2_session_msgs.h"

namespace ovra {

namespace {

std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

Ovra2CallClient::Ovra2CallClient(Ovra2CallLink& link, std::weak_ptr<void> linkAlive, const std::string& token)
    : link_(link), link_alive_(std::move(linkAlive)), token_(token) {}

void Ovra2CallClient::withLink(std::function<void(Ovra2CallClient&, Ovra2CallLink&)> work) {
  OvEventCtx::instance().runInLoop([self = shared_from_this(), work = std::move(work)] {
    if (self->link_alive_.expired()) return;
    work(*self, self->link_);
  });
}

void Ovra2CallClient::sendSetup(const OvraSessionParams& params, int vport, int aport, int mport, int deviceType,
                                int vtranType, int atranType, const std::shared_ptr<VideoMediaInfo>& media,
                                const MediaList& codecs) {
  auto setup = std::make_shared<Ovra2Setup>(token_, textOrEmpty(params.name), textOrEmpty(params.pin), vport, aport,
                                            mport, 0, deviceType, vtranType, atranType, 0);
  setup->mac = textOrEmpty(params.mac);
  setup->extinfo = textOrEmpty(params.extinfo);
  setup->cast_type = params.cast_type;
  setup->v_media = ovra2CopyMedia(media);
  for (const auto& codec : codecs) setup->video_codecs.push_back(ovra2CopyMedia(codec));
  withLink([setup](Ovra2CallClient&, Ovra2CallLink& session) {
    const OvraCtxSettings& settings = session.settings();
    setup->seq = session.nextSeq();
    setup->player_mode = settings.player_mode;
    setup->v_tran_ft = settings.video_tran_ft;
    setup->a_tran_ft = settings.audio_tran_ft;
    setup->hb_interval = settings.heartbeat_interval;
    setup->hb_attemps = settings.heartbeat_lost_max_times;
    session.sendMsg(*setup);
  });
}

void Ovra2CallClient::sendHangup() {
  withLink([](Ovra2CallClient& call, Ovra2CallLink& session) {
    session.sendMsg(Ovra2Hangup(call.token_, call.session(), session.nextSeq()));
  });
}

void Ovra2CallClient::sendHeartbeat() {
  withLink([](Ovra2CallClient& call, Ovra2CallLink& session) {
    session.sendMsg(Ovra2Heartbeat(call.token_, call.session(), session.nextSeq()));
  });
}

void Ovra2CallClient::sendUpdate(int ctrl, int value) {
  withLink([ctrl, value](Ovra2CallClient& call, Ovra2CallLink& session) {
    session.sendMsg(Ovra2Update(call.token_, call.session(), session.nextSeq(), ctrl, value));
  });
}

void Ovra2CallClient::sendUpdateMedia(const std::shared_ptr<VideoMediaInfo>& media) {
  withLink([media = ovra2CopyMedia(media)](Ovra2CallClient& call, Ovra2CallLink& session) {
    session.sendMsg(Ovra2UpdateMedia(call.token_, call.session(), session.nextSeq(), media));
  });
}

void Ovra2CallClient::sendUpdateMediaRsp(int errorCode, const std::shared_ptr<VideoMediaInfo>& media) {
  withLink([errorCode, media = ovra2CopyMedia(media)](Ovra2CallClient& call, Ovra2CallLink& session) {
    session.sendMsg(Ovra2UpdateMediaRsp(call.token_, session.nextSeq(), call.session(), errorCode, media));
  });
}

}  // namespace ovra

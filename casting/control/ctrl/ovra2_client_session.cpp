#include "casting/control/ctrl/ovra2_client_session.h"

#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "casting/base/json_text.h"
#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"
#include "casting/base/safe_json_parse.h"
#include "casting/control/ctrl/msg_fields.h"
#include "casting/control/ctrl/msg_mask.h"
#include "casting/control/ctrl/ovra2_call_msgs.h"
#include "casting/control/ctrl/ovra2_client_tcp_tran.h"
#include "casting/control/ctrl/ovra2_client_udp_tran.h"
#include "casting/control/ctrl/ovra2_session_msgs.h"
#include "casting/control/ctrl/token_digest.h"
#include "casting/control/tran/ovra_lose_rate.h"

namespace ovra {

namespace {

constexpr int kTranUdp = 0;
constexpr int kTranTcp = 1;
constexpr int kVideoPayloadType = 96;
constexpr int kSecondCodecPayloadType = 123;
constexpr int kSecondCodecBit = 0x2;
constexpr int kAudioPayloadType = 37;

}  // namespace

Ovra2ClientSession::Ovra2ClientSession(IOvra2ClientSessionUser* sessionUser, IOvra2CallUser* callUser,
                                       const OvraCtxSettings& settings)
    : settings_(settings), session_user_(sessionUser), call_user_(callUser) {}

Ovra2ClientSession::~Ovra2ClientSession() {
  guard_.end();
  // Its owner resets the store before handing it over; only a session deleted some other way still holds one.
  if (store_ || tick_timer_) resetTransactionDBNow();
  if (tran_) {
    tran_->close();
    tran_.reset();
  }
  call_.reset();
}

void Ovra2ClientSession::runInLoop(std::function<void(Ovra2ClientSession&)> work) {
  guard_.runInLoop([this, work = std::move(work)] { work(*this); });
}

int Ovra2ClientSession::open(const std::string& ip, int port, const std::string& user, const std::string& pass) {
  ip_ = ip;
  user_ = user;
  pass_ = pass;
  if (!tran_) {
    tran_type_ = settings_.ctrl_tran_type.load() == kTranUdp ? kTranUdp : kTranTcp;
    if (tran_type_ == kTranTcp) {
      tran_ = std::make_unique<Ovra2ClientTcpTran>(*this);
    } else {
      if (settings_.ctrl_tran_ft.load() != 0) {
        OV_LOG(OV_LOG_INFO, "InitTransactionDB now");
        initTransactionDB();
      }
      std::unique_ptr<LossSimulator> loss;
      int density = settings_.test_ctrl_lost_den.load();
      if (density > 0) {
        loss = std::make_unique<LossSimulator>(density);
        OV_LOG(OV_LOG_DEBUG, "------------- test  lostrate = 1/%d", density);
      }
      tran_ = std::make_unique<Ovra2ClientUdpTran>(*this, std::move(loss));
      connected_ = true;
    }
  }
  if (tran_->open(ip, port) != 0) {
    OV_LOG(OV_LOG_ERROR, "_tran_port open failed %s:%d tran_type:%d", ip.c_str(), port, tran_type_);
    return -1;
  }
  if (tran_type_ == kTranUdp) {
    std::string senderId = settings_.senderId();
    runInLoop([senderId](Ovra2ClientSession& self) { self.sendLogin(1, senderId, true); });
  }
  return 0;
}

void Ovra2ClientSession::initTransactionDB() {
  if (!store_) store_ = std::make_unique<TransactionDB>([this](const std::string& text) { return sendRaw(text); });
  if (!tick_timer_) {
    tick_timer_ = OvEventCtx::instance().loop().timer(
        [this] {
          if (store_) store_->tick();
        },
        true);
    if (tick_timer_) tick_timer_->arm(tick_period_);
  }
}

void Ovra2ClientSession::ResetTransactionDB() {
  OvEventCtx& loop = OvEventCtx::instance();
  if (loop.hasLoopThread() && !loop.isLoopThread()) {
    runInLoop([](Ovra2ClientSession& self) { self.resetTransactionDBNow(); });
  } else {
    resetTransactionDBNow();
  }
}

void Ovra2ClientSession::resetTransactionDBNow() {
  OV_LOG(OV_LOG_INFO, "ResetTransactionDB");
  tick_timer_.reset();
  current_ = TransactionLookup();
  store_.reset();
}

std::shared_ptr<Ovra2CallClient> Ovra2ClientSession::createCall(const std::string& issuedToken) {
  if (!call_) {
    token_ = ovra2SessionToken(issuedToken, version_);
    call_ = std::make_shared<Ovra2CallClient>(*this, guard_.token(), token_);
  }
  return call_;
}

void Ovra2ClientSession::destroyCall(const std::shared_ptr<Ovra2CallClient>& call) {
  runInLoop([call](Ovra2ClientSession& self) {
    if (call && call == self.call_) {
      self.call_.reset();
      OV_LOG(OV_LOG_INFO, "Ovra2ClientSession::destroyCall");
    }
  });
}

int Ovra2ClientSession::sendMsg(const Ovra2Msg& msg) {
  std::string text;
  msg.encode(text);
  runInLoop([text, seq = msg.seq, kind = msg.kind](Ovra2ClientSession& self) { self.sendText(text, seq, kind, true); });
  return -1;
}

void Ovra2ClientSession::sendText(const std::string& text, int seq, int kind, bool record) {
  if (record && store_) store_->record(seq, text, kind, kind == OVRA2_MSG_RESPONSE ? current_.transaction : nullptr);
  sendRaw(text);
}

int Ovra2ClientSession::sendRaw(const std::string& text) {
  OV_LOG(OV_LOG_DEBUG, "send msg:%s", ovra2MaskMsg(text).c_str());
  if (!tran_) return -1;
  return tran_->send(text.c_str(), text.size() + 1);  // the NUL ends the message
}

void Ovra2ClientSession::sendLogin(int ft, const std::string& senderId, bool recordFirst) {
  Ovra2Login login(user_, pass_, 0);
  login.ft = ft;
  login.sender_id = senderId;
  std::string text;
  login.encode(text);
  if (recordFirst && store_) store_->record(login.seq, text, login.kind, nullptr);
  sendRaw(text);
  if (!recordFirst && store_) store_->record(login.seq, text, login.kind, nullptr);
}

void Ovra2ClientSession::OnSocketConnected() {
  OV_LOG(OV_LOG_DEBUG, "OnSocketConnected");
  connected_ = true;
  sendLogin(0, std::string(), false);
  OV_LOG(OV_LOG_DEBUG, "OnSocketConnected end");
}

void Ovra2ClientSession::OnSocketError() {
  OV_LOG(OV_LOG_ERROR, "OnSocketError");
  if (session_user_ != nullptr) session_user_->onConnectionLost(kConnectionLost);
}

void Ovra2ClientSession::OnSocketClose() {
  OV_LOG(OV_LOG_ERROR, "OnSocketClose");
  if (session_user_ != nullptr) session_user_->onConnectionLost(kConnectionLost);
}

void Ovra2ClientSession::OnSocketTimeout() {
  OV_LOG(OV_LOG_ERROR, "OnSocketTimeout");
  if (!connected_) OnSocketClose();
}

void Ovra2ClientSession::parseMsg(const std::string& text) {
  std::string masked = ovra2MaskMsg(text);
  OV_LOG(OV_LOG_DEBUG, "Ovra2ClientSession %s ", masked.c_str());
  Json::Value root;
  std::string error;
  if (!safeJsonParse(text, root, error)) {
    OV_LOG(OV_LOG_ERROR, "Ovra2ClientSession::parseMsg failed:%s err:%s", masked.c_str(), error.c_str());
    return;
  }
  std::string type;
  if (!root.isObject() || !jsonReadText(root, "msg", type)) {
    OV_LOG(OV_LOG_ERROR, "Ovra2ClientSession::parseMsg failed:%s ", masked.c_str());
    return;
  }
  bool isResponse = ovra2IsResponse(type, true);
  int seq = 0;
  jsonReadInt(root, "seq", seq);
  if (store_) {
    current_ = store_->lookup(seq, text, isResponse);
    if (current_.code != TransactionLookup::HANDLE) {
      OV_LOG(OV_LOG_WARN, "not valid msg,ignore it,opt_type:%d msg:%s", current_.code, masked.c_str());
      current_ = TransactionLookup();
      return;
    }
  }
  dispatch(type, root);
  current_ = TransactionLookup();
}

void Ovra2ClientSession::dispatch(const std::string& type, const Json::Value& root) {
  using Handler = void (Ovra2ClientSession::*)(const Json::Value&);
  static const std::unordered_map<std::string_view, Handler> kHandlers = {
      {"login_rsp", &Ovra2ClientSession::handleLoginRsp},
      {"setup_rsp", &Ovra2ClientSession::handleSetupRsp},
      {"hangup", &Ovra2ClientSession::handleHangup},
      {"hangup_rsp", &Ovra2ClientSession::handleHangupRsp},
      {"media_status", &Ovra2ClientSession::handleMediaStatus},
      {"update", &Ovra2ClientSession::handleUpdate},
      {"notify", &Ovra2ClientSession::handleNotify},
      {"update_media", &Ovra2ClientSession::handleUpdateMedia},
      {"update_media_rsp", &Ovra2ClientSession::handleUpdateMediaRsp},
      {"heart_beat", &Ovra2ClientSession::handleHeartbeat},
  };
  auto found = kHandlers.find(type);
  if (found != kHandlers.end()) {
    (this->*found->second)(root);
  } else if (!ovra2IsResponse(type, true)) {
    handleUnknownRequest(root);  // a response nobody waits for is ignored
  }
}

template <typename Answer>
bool Ovra2ClientSession::answerIfTokenMatches(const std::string& token, int seq, Answer answer) {
  bool accepted = tokenMatches(token);
  answer.seq = seq;
  answer.tokon = token;
  answer.error = accepted ? 0 : kTokenMismatch;
  if constexpr (std::is_same_v<Answer, Ovra2HangupRsp>) {
    if (!accepted) answer.session = -1;  // a refused hang-up names no session
  }
  std::string text;
  answer.encode(text);
  sendText(text, answer.seq, answer.kind, accepted);  // only an accepted answer is repeated on a resent request
  return accepted;
}

void Ovra2ClientSession::handleLoginRsp(const Json::Value& root) {
  Ovra2LoginRsp rsp;
  rsp.decode(root);
  if (rsp.ft == 0) {
    OV_LOG(OV_LOG_INFO, "receiver not support Transaction,so stop Transaction");
    ResetTransactionDB();
  }
  version_ = rsp.version;
  if (session_user_ != nullptr) session_user_->onLogin(rsp.tokon, rsp.error);
}

void Ovra2ClientSession::handleSetupRsp(const Json::Value& root) {
  Ovra2SetupRsp rsp;
  rsp.decode(root);
  if (call_user_ == nullptr) return;
  if (call_) call_->setSession(rsp.session);
  if (rsp.error != 0) {
    call_user_->onSetupRejected(rsp.error);
    return;
  }
  bool secondCodec = rsp.v_media && (rsp.v_media->codec & kSecondCodecBit) != 0;
  Ovra2ChannelInfo video{ip_, rsp.vport, settings_.video_tran_type.load(), rsp.v_tran_ft,
                         secondCodec ? kSecondCodecPayloadType : kVideoPayloadType};
  Ovra2ChannelInfo audio{ip_, rsp.aport, settings_.audio_tran_type.load(), rsp.a_tran_ft, kAudioPayloadType};
  Ovra2ChannelInfo mouse{ip_, rsp.mport, 0, 0, 0};
  call_user_->onCallAccepted(video, ovra2CopyMedia(rsp.v_media), audio, mouse);
}

void Ovra2ClientSession::handleHangup(const Json::Value& root) {
  Ovra2Hangup request;
  request.decode(root);
  Ovra2HangupRsp answer;
  answer.session = request.session;
  if (answerIfTokenMatches(request.tokon, request.seq, answer) && call_user_ != nullptr) {
    call_user_->OnCallEnd(kRemoteHangup);
  }
}

void Ovra2ClientSession::handleHangupRsp(const Json::Value& root) {
  Ovra2HangupRsp rsp;
  rsp.decode(root);  // decoding logs what is missing; nothing else follows
}

void Ovra2ClientSession::handleMediaStatus(const Json::Value& root) {
  Ovra2MediaStatus request;
  request.decode(root);
  // Stored before the answer goes out, so a receiver that has its answer finds the rate in place.
  if (tokenMatches(request.tokon)) {
    OvraLoseRate::instance().setAudioLoseRate(static_cast<unsigned>(request.audio_loserate));
  }
  answerIfTokenMatches(request.tokon, request.seq, Ovra2CommonRsp());
}

void Ovra2ClientSession::handleUpdate(const Json::Value& root) {
  Ovra2Update request;
  request.decode(root);
  if (answerIfTokenMatches(request.tokon, request.seq, Ovra2CommonRsp()) && call_user_ != nullptr) {
    call_user_->onRemoteUpdate(request.ctrl, request.value);
  }
}

void Ovra2ClientSession::handleNotify(const Json::Value& root) {
  Ovra2Notify request;
  request.decode(root);
  if (answerIfTokenMatches(request.tokon, request.seq, Ovra2CommonRsp()) && call_user_ != nullptr) {
    call_user_->onNotify(request.status);
  }
}

void Ovra2ClientSession::handleUpdateMedia(const Json::Value& root) {
  OV_LOG(OV_LOG_INFO, "get update_media message.");
  Ovra2UpdateMedia request;
  request.decode(root);
  OV_LOG(OV_LOG_INFO, "Handle update media message.");
  if (call_user_ != nullptr) call_user_->onUpdateMedia(ovra2CopyMedia(request.v_media));
}

void Ovra2ClientSession::handleUpdateMediaRsp(const Json::Value& root) {
  OV_LOG(OV_LOG_INFO, "get update_media_rsp message.");
  Ovra2UpdateMediaRsp rsp;
  rsp.decode(root);
  OV_LOG(OV_LOG_INFO, "Handle update media message.");
  if (call_user_ != nullptr) call_user_->onUpdateMediaRsp(ovra2CopyMedia(rsp.v_media));
}

void Ovra2ClientSession::handleHeartbeat(const Json::Value& root) {
  Ovra2Heartbeat heartbeat;
  heartbeat.decode(root);
  if (call_user_ != nullptr) call_user_->OnCallHeartBeat(heartbeat.error);
}

// A request this sender does not know; its token comes under "token".
void Ovra2ClientSession::handleUnknownRequest(const Json::Value& root) {
  std::string token;
  jsonReadText(root, "token", token);
  int seq = 0;
  jsonReadInt(root, "seq", seq);
  answerIfTokenMatches(token, seq, Ovra2CommonRsp());
}

}  // namespace ovra

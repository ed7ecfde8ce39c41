/*
 * Takes a sender from login through setup to a running cast, and tells the host at most once how
 * each cast ended. Incoming text passes the repeat filter when UDP transactions are on, then goes
 * to Dispatch, which weighs state and token before a request takes effect. Replies leave through
 * Answer, which echoes the sender's seq; the receiver's own messages leave through Request, which
 * numbers them from a separate counter. A one-second GLib timer applies the setup and heartbeat
 * limits. End reports a cast's code and Close retires the session, so a caller with a code of its
 * own must call End first.
 */
#include "tools/ovra_receive/control_session.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>

#include "tools/fake_receiver/receiver_wire.h"
#include "tools/ovra_send/event_log.h"

namespace ovra_receive {

namespace {

using Clock = std::chrono::steady_clock;

// A sender that has not logged in and set up a cast by then is dropped, so a silent peer holds nothing.
constexpr auto kSetupLimit = std::chrono::seconds(10);
constexpr int kMaxText = 255;  // longest text kept from a message

// Gives two hex digits per byte, so 16 bytes become 32 characters. The count must not exceed the
// 32 bytes of raw, and a failed or short read gives an empty string.
std::string RandomHex(size_t bytes) {
  unsigned char raw[32] = {};
  if (getrandom(raw, bytes, 0) != static_cast<ssize_t>(bytes)) return {};
  std::string hex;
  char digits[3];
  for (size_t i = 0; i < bytes; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", raw[i]);
    hex += digits;
  }
  return hex;
}

// A missing key reads as null and takes the fallback, as does a number sent as text, such as "5".
int Int(const Json::Value& message, const char* key, int fallback = 0) {
  const Json::Value& value = message[key];
  return value.isInt() ? value.asInt() : fallback;
}

std::string Text(const Json::Value& message, const char* key) {
  const Json::Value& value = message[key];
  return value.isString() ? value.asString().substr(0, kMaxText) : std::string();
}

// Equal texts, compared in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
  // The sizes must agree first, because CRYPTO_memcmp reads the same number of bytes from both
  // texts.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Empty only when "v_media" is no object. Inside an object, absent fields become 0 and an absent
// codec 1, so callers can still receive a zero size.
std::optional<MediaInfo> ReadMedia(const Json::Value& message) {
  const Json::Value& media = message["v_media"];
  if (!media.isObject()) return std::nullopt;
  MediaInfo info;
  const Json::Value& resolution = media["resolution"];
  if (resolution.isObject()) {
    info.width = Int(resolution, "width");
    info.height = Int(resolution, "height");
  }
  info.framerate = Int(media, "framerate");
  info.bitrate = Int(media, "bitrate");
  info.codec = Int(media, "codec", 1);
  return info;
}

Json::Value MediaJson(const MediaInfo& media) {
  Json::Value json(Json::objectValue);
  json["framerate"] = media.framerate;
  json["max_framerate"] = media.framerate;
  json["resolution"]["width"] = media.width;
  json["resolution"]["height"] = media.height;
  json["codec"] = media.codec;
  json["bitrate"] = media.bitrate;
  return json;
}

Json::Value Message(const char* type) {
  Json::Value message(Json::objectValue);
  message["msg"] = type;
  return message;
}

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string out = name.substr(0, 64);
  for (char& c : out) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and turning
    // into '?' where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

ControlSession::ControlSession(SessionHost& host, std::function<void(const std::string&)> send, bool udp,
                               std::string peerIp, std::string localIp)
    : host_(host),
      send_(std::move(send)),
      udp_(udp),
      peerIp_(std::move(peerIp)),
      localIp_(std::move(localIp)),
      created_(Clock::now()) {
  // The timer holds a bare pointer to this session, so the destructor has to remove it.
  tick_ = g_timeout_add_seconds(1, &ControlSession::OnTick, this);
}

ControlSession::~ControlSession() {
  if (tick_ != 0) g_source_remove(tick_);
}

gboolean ControlSession::OnTick(gpointer data) {
  auto* self = static_cast<ControlSession*>(data);
  const auto now = Clock::now();
  if (self->transactions_) self->transactions_->Tick(now);
  // Checked once a second, so the loss is noticed up to about a second after the limit has passed.
  if (self->state_ == State::Casting && now - self->lastHeartbeat_ > self->heartbeatLimit_) {
    ovra_send::PrintEvent("no heartbeat from " + self->peerIp_ + " for " +
                          std::to_string(self->heartbeatLimit_.count()) + " s");
    self->SendHangup();
    // End comes before Close so that the host hears -17. Close calls End again with -6, but by
    // then the state is no longer Casting and that call does nothing.
    self->End(kHeartbeatsLost);
    self->Close();
  } else if ((self->state_ == State::Login || self->state_ == State::LoggedIn) && now - self->created_ > kSetupLimit) {
    ovra_send::PrintEvent("sender " + self->peerIp_ + " set up no cast within " +
                          std::to_string(std::chrono::seconds(kSetupLimit).count()) + " s: dropped");
    self->Close();
  }
  // The source stays even after Close: tick_ must still name a live source when the destructor
  // removes it.
  return G_SOURCE_CONTINUE;
}

void ControlSession::OnText(const std::string& text) {
  if (state_ == State::Over) return;
  Json::Value message;
  std::string type, fault;
  if (!fake_receiver::readMessage(text, message, type, fault)) return;  // not a message: nothing to answer
  const int seq = Int(message, "seq");
  const bool response = type.find("_rsp") != std::string::npos;
  // A repeated request stops here and is not handled twice. Responses skip this check because
  // their seq comes from this receiver's counter: the sender's request 3 and our request 3 are
  // unrelated.
  if (transactions_ && !response && !transactions_->TakeRequest(seq, Clock::now())) return;
  Dispatch(type, message, seq);
}

void ControlSession::OnTransportLost() {
  if (state_ == State::Over) return;
  if (state_ == State::Casting) ovra_send::PrintEvent("connection to " + peerIp_ + " lost");
  End(kConnectionLost);
  Close();
}

void ControlSession::Dispatch(const std::string& type, const Json::Value& message, int seq) {
  if (type == "login") return OnLogin(message, seq);
  if (type.find("_rsp") != std::string::npos) {
    // With transactions on, an answer to nothing, or one that already arrived, is ignored.
    if (transactions_ && !transactions_->AnswerArrived(seq)) return;
    if (type == "hangup_rsp" && seq == hangupSeq_) hangupAnswered_ = true;
    return;
  }
  if (state_ == State::Login) return;  // nothing but a login before the token is issued
  const bool tokenOk = TokenMatches(message);
  if (type == "setup") {
    if (!tokenOk) {
      Json::Value refusal = Message("setup_rsp");
      refusal["error"] = kTokenMismatch;
      return Answer(refusal, seq);
    }
    return OnSetup(message, seq);
  }
  if (type == "hangup") {
    // A wrong token gets session -1 and an error, and the cast goes on. With the right one the
    // answer is sent before End and Close, while the session is still in use.
    Json::Value answer = Message("hangup_rsp");
    answer["session"] = tokenOk ? session_ : -1;
    answer["error"] = tokenOk ? 0 : kTokenMismatch;
    Answer(answer, seq);
    if (!tokenOk) return;
    ovra_send::PrintEvent("sender " + peerIp_ + " hung up");
    End(kPeerHungUp);
    return Close();
  }
  if (type == "heart_beat") {
    // The answer carries the same type as the request, without "_rsp". Only a heartbeat with the
    // right token moves the deadline.
    Json::Value answer = Message("heart_beat");
    answer["session"] = session_;
    answer["error"] = tokenOk ? 0 : kTokenMismatch;
    if (tokenOk) lastHeartbeat_ = Clock::now();
    return Answer(answer, seq);
  }
  if (type == "update_media") {
    // This answer names its error field "error_code", unlike the others here, and returns the
    // sender's "v_media" unchanged.
    Json::Value answer = Message("update_media_rsp");
    answer["session"] = session_;
    answer["error_code"] = tokenOk ? 0 : kTokenMismatch;
    if (message["v_media"].isObject()) answer["v_media"] = message["v_media"];
    Answer(answer, seq);
    if (const auto media = ReadMedia(message); tokenOk && media && state_ == State::Casting) host_.SenderMedia(*media);
    return;
  }
  // Every remaining type is acknowledged this way, unknown ones included, but only "update"
  // reaches the host.
  Json::Value answer = Message("common_rsp");
  answer["error"] = tokenOk ? 0 : kTokenMismatch;
  Answer(answer, seq);
  if (tokenOk && type == "update" && state_ == State::Casting)
    host_.SenderUpdate(Int(message, "ctrl"), Int(message, "value"));
}

void ControlSession::OnLogin(const Json::Value& message, int seq) {
  if (state_ != State::Login) return;  // a second login on one connection changes nothing
  Json::Value answer = Message("login_rsp");
  answer["version"] = 1;  // later messages carry the issued token itself
  const bool wantsTransactions = udp_ && Int(message, "ft") == 1;
  answer["ft"] = wantsTransactions ? 1 : 0;
  int refusal = 0;
  // The PIN is tested before the busy check, so a sender with a wrong PIN gets -8 even while a
  // cast is on. Either refusal closes the session, so another try needs a new one.
  if (!host_.PinMatches(Text(message, "pass"))) {
    refusal = kWrongPin;
    ovra_send::PrintEvent("login from " + peerIp_ + " refused: wrong PIN");
  } else if (host_.CastBusy(this)) {
    refusal = kBusy;
    ovra_send::PrintEvent("login from " + peerIp_ + " refused: a cast is on");
  }
  if (refusal != 0) {
    answer["tokon"] = "";
    answer["error"] = refusal;
    Answer(answer, seq);
    return Close();
  }
  token_ = RandomHex(16);
  answer["tokon"] = token_;
  answer["error"] = 0;
  if (wantsTransactions) {
    // OnText could not record this login because the store did not exist yet, so its seq is
    // entered by hand before Answer stores the reply.
    transactions_.emplace(send_);
    transactions_->TakeRequest(seq, Clock::now());  // its answer is kept for a repeated login
  }
  state_ = State::LoggedIn;
  ovra_send::PrintEvent("login from " + peerIp_ + " accepted");
  Answer(answer, seq);
}

void ControlSession::OnSetup(const Json::Value& message, int seq) {
  Json::Value answer = Message("setup_rsp");
  answer["ip"] = localIp_;
  answer["session"] = 0;
  // Answers with session 0 and the given code, then closes. It works on the answer above by
  // reference, so fields set before the call go out too.
  auto refuse = [&](int error) {
    answer["error"] = error;
    Answer(answer, seq);
    Close();
  };
  // A setup during a running cast is dropped without an answer.
  if (state_ != State::LoggedIn) return;
  // The PIN goes with the setup too: a cast starts only with it.
  if (!host_.PinMatches(Text(message, "pin"))) {
    ovra_send::PrintEvent("setup from " + peerIp_ + " refused: wrong PIN");
    return refuse(kWrongPin);
  }
  // Login reserves nothing: another sender may have started a cast since this one logged in, so
  // the check is repeated.
  if (host_.CastBusy(this)) {
    ovra_send::PrintEvent("setup from " + peerIp_ + " refused: a cast is on");
    return refuse(kBusy);
  }
  CastRequest request;
  request.senderName = PrintableName(Text(message, "name"));
  request.senderIp = peerIp_;
  request.videoTcp = Int(message, "vtran_type", 1) == 1;
  request.media = ReadMedia(message);
  // The sender takes payload type 123 when the receiver's answer names the second codec; this one offers the first.
  request.payloadType = 96;
  const int interval = std::clamp(Int(message, "hb_interval", 2), 1, 60);
  const int attempts = std::clamp(Int(message, "hb_attemps", 15), 1, 60);
  // The defaults give 2 x (15 + 1) = 32 s; an interval of 1 with 2 attempts gives 3 s. The clamps
  // keep the result between 2 and 3660 s.
  heartbeatLimit_ = std::chrono::seconds(interval * (attempts + 1));
  CastPorts ports;
  if (!host_.StartCast(this, request, ports)) return refuse(kMediaFailed);
  unsigned char id[4] = {};
  if (getrandom(id, sizeof id, 0) != sizeof id) return refuse(kMediaFailed);
  // Three random bytes form a number below 2^24, which the remainder and the added 1 bring into 1
  // to 0x7ffffe. Bytes 0, 1, 2 give 258 and so session 259. The result is never the 0 of a refused
  // setup or the -1 of a refused hang-up.
  session_ = 1 + static_cast<int>((id[0] << 16 | id[1] << 8 | id[2]) % 0x7ffffe);
  answer["session"] = session_;
  answer["error"] = 0;
  answer["vport"] = ports.video;
  answer["aport"] = ports.audio;
  answer["mport"] = ports.mouse;
  answer["v_tran_ft"] = 0;
  answer["a_tran_ft"] = 0;
  state_ = State::Casting;
  // Counting starts at setup, which gives the sender the full limit for its first heartbeat.
  lastHeartbeat_ = Clock::now();
  ovra_send::PrintEvent("sender " + request.senderName + " logged in from " + peerIp_ +
                        (request.videoTcp ? ", video over TCP" : ", video over UDP"));
  Answer(answer, seq);
}

bool ControlSession::TokenMatches(const Json::Value& message) const {
  // Without an issued token nothing matches, not even a message whose own token is empty or
  // absent.
  return !token_.empty() && SameSecret(Text(message, "tokon"), token_);
}

// Takes the message by value, so stamping seq and token leaves the caller's copy alone. With
// transactions on, the framed bytes are stored too, and a repeated request gets that same reply.
void ControlSession::Answer(Json::Value answer, int seq) {
  answer["seq"] = seq;
  answer["tokon"] = token_;
  const std::string bytes = fake_receiver::frame(answer);
  if (transactions_) transactions_->AnswerSent(seq, bytes);
  send_(bytes);
}

void ControlSession::Request(Json::Value request) {
  // Incremented before use, so the first request is number 1 and counter_ afterwards holds the seq
  // just sent.
  request["seq"] = ++counter_;
  request["tokon"] = token_;
  request["session"] = session_;
  const std::string bytes = fake_receiver::frame(request);
  if (transactions_) transactions_->RequestSent(counter_, bytes, Clock::now());
  send_(bytes);
}

// Does not call Close, so Dispatch can still take the sender's "hangup_rsp" and set
// hangupAnswered_.
void ControlSession::HangUp() {
  if (state_ != State::Casting) return;
  SendHangup();
  End(kEndedHere);
}

void ControlSession::SendHangup() {
  Request(Message("hangup"));
  // Read after Request, which is what advances the counter; Dispatch compares the answer's seq
  // with it.
  hangupSeq_ = counter_;
}

void ControlSession::SendUpdate(int ctrl, int value) {
  if (state_ != State::Casting) return;
  Json::Value update = Message("update");
  update["ctrl"] = ctrl;
  update["value"] = value;
  Request(update);
}

void ControlSession::SendUpdateMedia(const MediaInfo& media) {
  if (state_ != State::Casting) return;
  Json::Value update = Message("update_media");
  update["v_media"] = MediaJson(media);
  Request(update);
}

void ControlSession::End(int code) {
  if (state_ != State::Casting) return;
  // The state changes before the host is told, so a call back into End or HangUp from CastEnded
  // does nothing.
  state_ = State::LoggedIn;  // no second end; Close follows
  host_.CastEnded(this, code);
}

void ControlSession::Close() {
  if (state_ == State::Over) return;
  // Reports -6 only if the cast is still on; callers that already ended it with another code are
  // unaffected.
  End(kConnectionLost);
  state_ = State::Over;
  host_.SessionClosed(this);
}

}  // namespace ovra_receive

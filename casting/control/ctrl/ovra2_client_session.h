#pragma once
// The sender's end of one control connection to one receiver.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "casting/base/ov_event_ctx.h"
#include "casting/control/ctrl/ovra2_call_client.h"
#include "casting/control/ctrl/ovra2_client_tran.h"
#include "casting/control/ctrl/ovra2_msg.h"
#include "casting/control/ctrl/ovra2_session_user.h"
#include "casting/control/ctrl/ovra_ctx_settings.h"
#include "casting/control/transaction/transaction_db.h"

namespace ovra {

// The sender's end of one control connection: logs in, dispatches every received message,
// answers the receiver's requests and reports upward to its two users.
//
// Threads: everything but open() runs on the event loop thread. Sends started on another thread
// are posted to the loop, so the counter, the transaction store and the call are only ever used
// there. Delete a session on the loop thread (the loop's deleteLater), after ResetTransactionDB().
class Ovra2ClientSession : public Ovra2ClientTranListener, public Ovra2CallLink {
 public:
  static constexpr int kTokenMismatch = -8;
  static constexpr int kConnectionLost = -6;
  static constexpr int kRemoteHangup = 2;

  Ovra2ClientSession(IOvra2ClientSessionUser* sessionUser, IOvra2CallUser* callUser, const OvraCtxSettings& settings);
  ~Ovra2ClientSession() override;

  // Opens the transport chosen by the settings; on UDP the login goes out at once. 0 or -1.
  int open(const std::string& ip, int port, const std::string& user, const std::string& pass);
  // Loop thread. The call for the issued token (digested when the receiver's version is above 1);
  // an existing call is returned unchanged.
  std::shared_ptr<Ovra2CallClient> createCall(const std::string& issuedToken);
  void destroyCall(const std::shared_ptr<Ovra2CallClient>& call);
  // Encodes, records in the store and sends msg with its NUL. Always -1: callers do not look.
  int sendMsg(const Ovra2Msg& msg) override;
  // Sends text with its NUL; the transaction store's sender.
  int sendRaw(const std::string& text);
  void ResetTransactionDB();

  void setSessionUser(IOvra2ClientSessionUser* user) { session_user_ = user; }
  void setCallUser(IOvra2CallUser* user) { call_user_ = user; }
  // How often the store ticks; set before open. One second in the product.
  void setTransactionTickPeriod(std::chrono::milliseconds period) { tick_period_ = period; }

  // Loop thread: the next sequence number of a call message.
  int nextSeq() override { return ++counter_; }
  const std::string& ip() const { return ip_; }
  const std::string& token() const { return token_; }
  int version() const { return version_; }
  bool hasTransactionDB() const { return store_ != nullptr; }
  const OvraCtxSettings& settings() const override { return settings_; }

  void OnSocketConnected() override;
  void OnSocketError() override;
  void OnSocketClose() override;
  void OnSocketTimeout() override;
  void parseMsg(const std::string& text) override;

 private:
  void initTransactionDB();
  void resetTransactionDBNow();
  void sendLogin(int ft, const std::string& senderId, bool recordFirst);
  void sendText(const std::string& text, int seq, int kind, bool record);
  // Hands a received message to the handler of its type.
  void dispatch(const std::string& type, const Json::Value& root);
  void handleLoginRsp(const Json::Value& root);
  void handleSetupRsp(const Json::Value& root);
  void handleHangup(const Json::Value& root);
  void handleHangupRsp(const Json::Value& root);
  void handleMediaStatus(const Json::Value& root);
  void handleUpdate(const Json::Value& root);
  void handleNotify(const Json::Value& root);
  void handleUpdateMedia(const Json::Value& root);
  void handleUpdateMediaRsp(const Json::Value& root);
  void handleHeartbeat(const Json::Value& root);
  void handleUnknownRequest(const Json::Value& root);
  bool tokenMatches(const std::string& token) const { return token == token_; }
  // Answers a receiver's request with its seq and token: error 0, recorded in the store, when the
  // token is the session's; kTokenMismatch, sent as is, otherwise. True when the token matched.
  template <typename Answer>
  bool answerIfTokenMatches(const std::string& token, int seq, Answer answer);
  void runInLoop(std::function<void(Ovra2ClientSession&)> work);

  const OvraCtxSettings& settings_;
  LifetimeGuard guard_{OvEventCtx::instance().loop()};
  std::atomic<bool> connected_{false};
  int counter_ = 0;
  IOvra2ClientSessionUser* session_user_;
  IOvra2CallUser* call_user_;
  std::shared_ptr<Ovra2CallClient> call_;
  std::string ip_;
  std::string user_;
  std::string pass_;
  int version_ = 0;
  int tran_type_ = 1;
  std::unique_ptr<Ovra2ClientTran> tran_;
  std::unique_ptr<TransactionDB> store_;
  TransactionLookup current_;
  std::unique_ptr<LoopEvent> tick_timer_;
  std::chrono::milliseconds tick_period_{1000};
  std::string token_;
};

}  // namespace ovra

// One sender's control conversation with this receiver, over a TCP connection or from one UDP address:
// login with the PIN, setup, heartbeats, updates and hang-up, answered as the receiver's side of the protocol.
#pragma once

#include <glib.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/ovra_receive/udp_transactions.h"

namespace ovra_receive {

class ControlSession;

// Video parameters as "v_media" carries them.
struct MediaInfo {
  int width = 0, height = 0, framerate = 0, bitrate = 0, codec = 1;
};

struct CastRequest {
  std::string senderName;  // printable, bounded
  std::string senderIp;
  bool videoTcp = true;
  int payloadType = 96;
  std::optional<MediaInfo> media;
};

struct CastPorts {
  int video = 0, audio = 0, mouse = 0;
};

// Codes of a call's end as both ends print them.
enum CallEnd : int { kEndedHere = 0, kPeerHungUp = 2, kConnectionLost = -6, kHeartbeatsLost = -17 };
// Login and setup refusals this receiver answers with.
enum Refusal : int { kTokenMismatch = -8, kWrongPin = -8, kBusy = 16, kMediaFailed = 17 };

// What a session needs from the receiver around it; called on the loop thread.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual bool PinMatches(const std::string& given) const = 0;
  virtual bool CastBusy(const ControlSession* asking) const = 0;
  // Opens the media ports for the cast; false (and the event said why) when it cannot.
  virtual bool StartCast(ControlSession* session, const CastRequest& request, CastPorts& ports) = 0;
  virtual void CastEnded(ControlSession* session, int code) = 0;
  virtual void SenderUpdate(int ctrl, int value) = 0;
  virtual void SenderMedia(const MediaInfo& media) = 0;
  // The session is over: its owner deletes it once the current callback has returned.
  virtual void SessionClosed(ControlSession* session) = 0;
};

class ControlSession {
 public:
  // send: one message's bytes to the peer; udp: the peer speaks over datagrams (transactions apply).
  ControlSession(SessionHost& host, std::function<void(const std::string&)> send, bool udp, std::string peerIp,
                 std::string localIp);
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // One received message text (without its NUL).
  void OnText(const std::string& text);
  // The transport is gone (TCP closed or failed).
  void OnTransportLost();

  // The receiver's own requests, while casting.
  void HangUp();
  void SendUpdate(int ctrl, int value);
  void SendUpdateMedia(const MediaInfo& media);

  bool casting() const { return state_ == State::Casting; }
  bool hangupAnswered() const { return hangupAnswered_; }
  const std::string& peerIp() const { return peerIp_; }

 private:
  enum class State { Login, LoggedIn, Casting, Over };

  void Dispatch(const std::string& type, const Json::Value& message, int seq);
  void OnLogin(const Json::Value& message, int seq);
  void OnSetup(const Json::Value& message, int seq);
  void Answer(Json::Value answer, int seq);
  void Request(Json::Value request);
  void SendHangup();
  void End(int code);
  void Close();
  bool TokenMatches(const Json::Value& message) const;
  static gboolean OnTick(gpointer self);

  SessionHost& host_;
  std::function<void(const std::string&)> send_;
  std::optional<UdpTransactions> transactions_;  // UDP once the sender asked for them
  bool udp_;
  std::string peerIp_;
  std::string localIp_;
  State state_ = State::Login;
  std::string token_;
  int session_ = 0;
  int counter_ = 0;  // seq of this receiver's requests
  int hangupSeq_ = -1;
  bool hangupAnswered_ = false;
  std::chrono::steady_clock::time_point created_;
  std::chrono::steady_clock::time_point lastHeartbeat_;
  std::chrono::seconds heartbeatLimit_{30};
  guint tick_ = 0;
};

// The name a sender gives, fit for a terminal and a window: control characters replaced, at most 64 bytes.
std::string PrintableName(const std::string& name);

}  // namespace ovra_receive

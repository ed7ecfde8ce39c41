#pragma once
// A scriptable casting receiver on 127.0.0.1 for tests, with its own wire side: it shares no
// protocol code with the sender, so a fault in the sender's framing or token shows in the tests.

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/fake_receiver/receiver_wire.h"
#include "tools/fake_receiver/video_sink.h"

// Speaks the JSON control protocol over TCP or UDP, answers the sender's requests as scripted, sends
// its own requests and records everything it receives.
namespace fake_receiver {

enum class Transport { Tcp, Udp };

// How a request type is answered.
enum class Answer {
  Normal,  // the usual response with error 0
  Silent,  // no response
  Error,   // the usual response carrying the scripted error code
  Twice,   // the usual response, sent two times
};

struct Options {
  Transport transport = Transport::Tcp;
  int port = 0;                    // on 127.0.0.1; 0: any free port
  std::string token = "tok-7f3a";  // issued in "login_rsp"
  int version = 1;                 // "version" of "login_rsp"; above 1 means digest tokens
  int ft = 1;                      // "ft" of "login_rsp"
  int session = 4242;              // "session" of "setup_rsp"
  int vport = 41002;
  int aport = 41000;
  int mport = 41004;
  int v_tran_ft = 0;
  int a_tran_ft = 0;
  std::optional<Json::Value> setup_media;  // "v_media" of "setup_rsp", absent when empty
  // A TCP video port of its own that takes and discards the stream; its port replaces vport.
  bool video_sink = false;
};

struct Received {
  std::string text;  // the message text, without its NUL
  Json::Value json;  // null when the text is not JSON
  std::string type;  // its "msg"
  bool dropped = false;  // dropped by the script: not answered
  // What breaks the protocol in it (framing, JSON, or a request with a wrong "tokon"); empty when
  // nothing. Such a message gets no answer, except a wrong token, answered with error -8.
  std::string fault;
  std::chrono::steady_clock::time_point at;
};

class FakeReceiver {
 public:
  explicit FakeReceiver(Options options = Options());
  ~FakeReceiver();
  FakeReceiver(const FakeReceiver&) = delete;
  FakeReceiver& operator=(const FakeReceiver&) = delete;

  int port() const { return port_; }
  const Options& options() const { return options_; }
  // The token the sender's later messages carry and this receiver's requests must carry.
  std::string sessionToken() const;

  // Script.
  void setAnswer(const std::string& requestType, Answer answer, int error = 0);
  void dropIncoming(int count);          // the next count messages are recorded but not answered
  void setRepeatOutgoing(bool repeat);   // every message this receiver sends goes out twice

  // Requests to the sender.
  void sendHangup(int seq, const std::string& token, int session);
  void sendUpdate(int seq, const std::string& token, int session, int ctrl, int value);
  void sendNotify(int seq, const std::string& token, int session, int status);
  void sendUpdateMedia(int seq, const std::string& token, int session, const std::optional<Json::Value>& media);
  void sendMediaStatus(int seq, const std::string& token, int audioLoserate, int videoLoserate);
  void sendHeartbeat(int seq, const std::string& token, int session, int error);
  // Any message: its FastWriter text and a NUL.
  void sendJson(const Json::Value& message);
  // Exact bytes: on TCP written to the stream, on UDP one datagram.
  void sendRaw(const std::string& bytes);
  // UDP: one datagram from another source port of 127.0.0.1.
  void sendRawFromOtherPort(const std::string& bytes);
  // TCP: closes the accepted connection.
  void closeConnection();

  std::vector<Received> received() const;
  std::vector<Received> receivedOfType(const std::string& type) const;
  bool waitFor(const std::function<bool(const std::vector<Received>&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  bool waitForCount(const std::string& type, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  // Blocks until the sender's connection (TCP) or first datagram (UDP) has arrived.
  bool waitForPeer(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

 private:
  struct Script {
    Answer answer = Answer::Normal;
    int error = 0;
  };

  void run();
  void acceptConnection();
  void readStream();
  void readDatagram();
  void handleMessage(const WireText& message);
  std::optional<Json::Value> answerFor(const Received& request);
  void sendBytes(const std::string& bytes);

  Options options_;
  std::unique_ptr<VideoSink> video_sink_;
  int listen_fd_ = -1;  // TCP listener or the UDP socket
  int conn_fd_ = -1;    // TCP: the accepted connection
  int wake_fd_ = -1;
  int port_ = 0;
  std::string stream_;  // TCP bytes not yet ended by a NUL
  std::thread thread_;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::map<std::string, Script> scripts_;
  int drop_count_ = 0;
  bool repeat_ = false;
  bool have_peer_ = false;
  std::string peer_;  // UDP: the sender's address (sockaddr_in bytes)
  std::vector<Received> received_;
  bool stopping_ = false;
};

}  // namespace fake_receiver

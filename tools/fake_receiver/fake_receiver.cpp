#include "tools/fake_receiver/fake_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tools/fake_receiver/receiver_token.h"

namespace fake_receiver {

namespace {

// The sender's requests this receiver answers once logged in; each must carry the session token.
constexpr std::array<std::string_view, 5> kTokenRequests = {"setup", "heart_beat", "hangup", "update_media", "update"};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Json::Value message(const char* type, int seq) {
  Json::Value root(Json::objectValue);
  root["msg"] = type;
  root["seq"] = seq;
  return root;
}

}  // namespace

FakeReceiver::FakeReceiver(Options options) : options_(std::move(options)) {
  if (options_.video_sink) {
    video_sink_ = std::make_unique<VideoSink>();
    options_.vport = video_sink_->port();
  }
  bool tcp = options_.transport == Transport::Tcp;
  listen_fd_ = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(options_.port);
  socklen_t length = sizeof(address);
  // A fixed port may still hold connections of an earlier run in TIME_WAIT.
  const int reuse = 1;
  if (listen_fd_ >= 0 && options_.port != 0) ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      (tcp && ::listen(listen_fd_, 4) != 0) ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fake receiver: cannot open its socket on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread(&FakeReceiver::run, this);
}

FakeReceiver::~FakeReceiver() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof(one)) < 0) {
  }
  thread_.join();
  if (conn_fd_ >= 0) ::close(conn_fd_);
  ::close(listen_fd_);
  ::close(wake_fd_);
}

std::string FakeReceiver::sessionToken() const { return fake_receiver::sessionToken(options_.token, options_.version); }

void FakeReceiver::setAnswer(const std::string& requestType, Answer answer, int error) {
  std::lock_guard<std::mutex> guard(lock_);
  scripts_[requestType] = Script{answer, error};
}

void FakeReceiver::dropIncoming(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  drop_count_ = count;
}

void FakeReceiver::setRepeatOutgoing(bool repeat) {
  std::lock_guard<std::mutex> guard(lock_);
  repeat_ = repeat;
}

void FakeReceiver::run() {
  for (;;) {
    int connFd;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return;
      connFd = conn_fd_;
    }
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}, {connFd, POLLIN, 0}};
    int n = ::poll(fds, connFd >= 0 ? 3 : 2, -1);
    if (n < 0) continue;
    if (fds[0].revents != 0) return;
    if (fds[1].revents & POLLIN) {
      if (options_.transport == Transport::Tcp) {
        acceptConnection();
      } else {
        readDatagram();
      }
    }
    if (connFd >= 0 && fds[2].revents != 0) readStream();
  }
}

void FakeReceiver::acceptConnection() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (conn_fd_ >= 0) ::close(conn_fd_);
  conn_fd_ = fd;
  stream_.clear();
  have_peer_ = true;
  changed_.notify_all();
}

void FakeReceiver::readStream() {
  char chunk[4096];
  int fd;
  {
    std::lock_guard<std::mutex> guard(lock_);
    fd = conn_fd_;
  }
  ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
  if (n <= 0) {
    std::lock_guard<std::mutex> guard(lock_);
    if (conn_fd_ == fd) {
      ::close(conn_fd_);
      conn_fd_ = -1;
    }
    return;
  }
  stream_.append(chunk, static_cast<size_t>(n));
  for (const WireText& message : takeStreamMessages(stream_)) handleMessage(message);
}

void FakeReceiver::readDatagram() {
  char buffer[65536];
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  ssize_t n = ::recvfrom(listen_fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n <= 0) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    peer_.assign(reinterpret_cast<const char*>(&from), sizeof(from));
    have_peer_ = true;
  }
  handleMessage(datagramMessage(std::string_view(buffer, static_cast<size_t>(n))));
}

void FakeReceiver::handleMessage(const WireText& message) {
  Received entry;
  entry.text = message.text;
  entry.fault = message.fault;
  entry.at = std::chrono::steady_clock::now();
  std::string jsonFault;
  readMessage(entry.text, entry.json, entry.type, jsonFault);
  if (entry.fault.empty()) entry.fault = jsonFault;
  const Json::Value& token = std::as_const(entry.json)["tokon"];
  bool wrongToken = entry.fault.empty() &&
                    std::find(kTokenRequests.begin(), kTokenRequests.end(), entry.type) != kTokenRequests.end() &&
                    !(token.isString() && token.asString() == sessionToken());
  if (wrongToken) entry.fault = "wrong \"tokon\"";
  Script script;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (drop_count_ > 0) {
      --drop_count_;
      entry.dropped = true;
    }
    auto found = scripts_.find(entry.type);
    if (found != scripts_.end()) script = found->second;
    received_.push_back(entry);
    changed_.notify_all();
  }
  if (entry.dropped || (!entry.fault.empty() && !wrongToken) || script.answer == Answer::Silent) return;
  std::optional<Json::Value> answer = answerFor(entry);
  if (!answer) return;
  if (wrongToken || script.answer == Answer::Error) {
    // -8 is the protocol's answer to a token that does not match.
    (*answer)[answer->isMember("error_code") ? "error_code" : "error"] = wrongToken ? -8 : script.error;
  }
  sendJson(*answer);
  if (script.answer == Answer::Twice) sendJson(*answer);
}

std::optional<Json::Value> FakeReceiver::answerFor(const Received& request) {
  const Json::Value& in = request.json;
  int seq = in.isObject() && in["seq"].isInt() ? in["seq"].asInt() : 0;
  std::string token = sessionToken();
  if (request.type == "login") {
    Json::Value rsp = message("login_rsp", seq);
    rsp["tokon"] = options_.token;
    rsp["error"] = 0;
    rsp["version"] = options_.version;
    rsp["ft"] = options_.ft;
    return rsp;
  }
  if (request.type == "setup") {
    Json::Value rsp = message("setup_rsp", seq);
    rsp["ip"] = "127.0.0.1";
    rsp["tokon"] = token;
    rsp["error"] = 0;
    rsp["vport"] = options_.vport;
    rsp["aport"] = options_.aport;
    rsp["mport"] = options_.mport;
    rsp["session"] = options_.session;
    rsp["v_tran_ft"] = options_.v_tran_ft;
    rsp["a_tran_ft"] = options_.a_tran_ft;
    if (options_.setup_media) rsp["v_media"] = *options_.setup_media;
    return rsp;
  }
  if (request.type == "heart_beat" || request.type == "hangup") {
    Json::Value rsp = message(request.type == "hangup" ? "hangup_rsp" : "heart_beat", seq);
    rsp["tokon"] = token;
    rsp["session"] = options_.session;
    rsp["error"] = 0;
    return rsp;
  }
  if (request.type == "update_media") {
    Json::Value rsp = message("update_media_rsp", seq);
    rsp["tokon"] = token;
    rsp["session"] = options_.session;
    rsp["error_code"] = 0;
    if (in.isMember("v_media")) rsp["v_media"] = in["v_media"];
    return rsp;
  }
  if (request.type == "update") {
    Json::Value rsp = message("common_rsp", seq);
    rsp["tokon"] = token;
    rsp["error"] = 0;
    return rsp;
  }
  return std::nullopt;  // answers of the sender and unknown types get no answer
}

void FakeReceiver::sendHangup(int seq, const std::string& token, int session) {
  Json::Value request = message("hangup", seq);
  request["tokon"] = token;
  request["session"] = session;
  sendJson(request);
}

void FakeReceiver::sendUpdate(int seq, const std::string& token, int session, int ctrl, int value) {
  Json::Value request = message("update", seq);
  request["tokon"] = token;
  request["session"] = session;
  request["ctrl"] = ctrl;
  request["value"] = value;
  sendJson(request);
}

void FakeReceiver::sendNotify(int seq, const std::string& token, int session, int status) {
  Json::Value request = message("notify", seq);
  request["tokon"] = token;
  request["session"] = session;
  request["status"] = status;
  sendJson(request);
}

void FakeReceiver::sendUpdateMedia(int seq, const std::string& token, int session,
                                   const std::optional<Json::Value>& media) {
  Json::Value request = message("update_media", seq);
  request["tokon"] = token;
  request["session"] = session;
  if (media) request["v_media"] = *media;
  sendJson(request);
}

void FakeReceiver::sendMediaStatus(int seq, const std::string& token, int audioLoserate, int videoLoserate) {
  Json::Value request = message("media_status", seq);
  request["tokon"] = token;
  request["audio_loserate"] = audioLoserate;
  request["video_loserate"] = videoLoserate;
  sendJson(request);
}

void FakeReceiver::sendHeartbeat(int seq, const std::string& token, int session, int error) {
  Json::Value request = message("heart_beat", seq);
  request["tokon"] = token;
  request["session"] = session;
  request["error"] = error;
  sendJson(request);
}

void FakeReceiver::sendJson(const Json::Value& message) {
  sendBytes(frame(message));
}

void FakeReceiver::sendRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  if (options_.transport == Transport::Tcp) {
    if (conn_fd_ >= 0) ::send(conn_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } else if (have_peer_) {
    ::sendto(listen_fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(peer_.data()),
             sizeof(sockaddr_in));
  }
}

void FakeReceiver::sendBytes(const std::string& bytes) {
  bool repeat;
  {
    std::lock_guard<std::mutex> guard(lock_);
    repeat = repeat_;
  }
  sendRaw(bytes);
  if (repeat) sendRaw(bytes);
}

void FakeReceiver::sendRawFromOtherPort(const std::string& bytes) {
  std::string peer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    peer = peer_;
  }
  if (peer.size() != sizeof(sockaddr_in)) return;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in any = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any));
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()), sizeof(sockaddr_in));
  ::close(fd);
}

void FakeReceiver::closeConnection() {
  std::lock_guard<std::mutex> guard(lock_);
  if (conn_fd_ >= 0) ::shutdown(conn_fd_, SHUT_RDWR);
}

std::vector<Received> FakeReceiver::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

std::vector<Received> FakeReceiver::receivedOfType(const std::string& type) const {
  std::vector<Received> matching;
  for (const Received& entry : received()) {
    if (entry.type == type) matching.push_back(entry);
  }
  return matching;
}

bool FakeReceiver::waitFor(const std::function<bool(const std::vector<Received>&)>& condition,
                           std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return condition(received_); });
}

bool FakeReceiver::waitForCount(const std::string& type, size_t count, std::chrono::milliseconds timeout) const {
  return waitFor(
      [&](const std::vector<Received>& all) {
        size_t n = 0;
        for (const Received& entry : all) n += entry.type == type;
        return n >= count;
      },
      timeout);
}

bool FakeReceiver::waitForPeer(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return have_peer_; });
}

}  // namespace fake_receiver

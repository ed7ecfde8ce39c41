#include "casting/reverse/ovra_reverse_channel.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "casting/base/safe_json_parse.h"
#include "casting/reverse/ovra_reverse_ctx.h"
#include "casting/reverse/ovra_reverse_itf.h"
#include "casting/reverse/reverse_msgs.h"
#include "casting/reverse/reverse_trace.h"

namespace {

std::atomic<uint64_t> nextSerial{1};

// Button bits of each "type" of a "reverse" message; wheel events are worked out apart.
int ButtonsOfType(int type) {
  switch (type) {
    case 0: return Control::mouse_buttons::LeftDown;
    case 1: return Control::mouse_buttons::LeftUp;
    case 2: return Control::mouse_buttons::Move;
    case 3: return Control::mouse_buttons::RightDown;
    case 4: return Control::mouse_buttons::RightUp;
    default: return 0;
  }
}

constexpr int kTypeMove = 2;
constexpr int kTypeWheel = 5;

}  // namespace

OvraReverseChannel::OvraReverseChannel(ovra::EventLoop& loop, std::unique_ptr<platform::DesktopInput> desktop)
    : loop_(loop), serial_(nextSerial++), desktop_(std::move(desktop)), injector_(*desktop_) {}

OvraReverseChannel::~OvraReverseChannel() { closeSocket(); }

bool OvraReverseChannel::open() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    REVERSE_TRACE(kTraceError, "reverse_sock open failed");
    return false;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(kPort);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    REVERSE_TRACE(kTraceError, "reverse_sock bind %d failed", kPort);
    ::close(fd);
    return false;
  }
  socket_ = fd;  // before the watch: a datagram already waiting is read at once
  readWatch_ = loop_.watchReadable(fd, [this] { onReadable(); });
  if (readWatch_ == nullptr || !readWatch_->arm()) {
    REVERSE_TRACE(kTraceError, "reverse_sock cannot be watched: the loop is not running");
    closeSocket();
    return false;
  }
  return true;
}

void OvraReverseChannel::close() {
  REVERSE_TRACE(kTraceInfo, "close reverse channel;");
  REVERSE_TRACE(kTraceInfo, "Finish reset mouse injector");
  OvraReverseCtx::instance().UnInit();
  closeSocket();
}

void OvraReverseChannel::closeSocket() {
  readWatch_.reset();
  if (socket_ >= 0) {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    socket_ = -1;
  }
}

void OvraReverseChannel::ResetDeviceName(const std::string& name) {
  REVERSE_TRACE(kTraceInfo, "deice name reset to %s", name.c_str());
  deviceName_ = name;
  REVERSE_TRACE(kTraceInfo, "deice name has reseted to %s", deviceName_.c_str());
}

void OvraReverseChannel::setScreenParam(int width, int height, int screen) {
  width_ = width;
  height_ = height;
  screen_ = screen;
}

void OvraReverseChannel::registerToReceiver(const std::string& ip, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) {
    REVERSE_TRACE(kTraceError, "receiver address %s is not an IPv4 address", ip.c_str());
    return;
  }
  sendTo(Control::EncodeReverseReg(OvraReverseCtx::instance().deviceId(), deviceName_), to);
  receiverAddress_ = to.sin_addr;
  registered_ = true;
}

void OvraReverseChannel::sendTo(const std::string& datagram, const sockaddr_in& to) {
  if (socket_ < 0) return;
  // A failed send is not retried: the receiver repeats its requests.
  (void)::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void OvraReverseChannel::onReadable() {
  for (int i = 0; i < kMaxDatagramsPerWake && receiveOne(); ++i) {
  }
}

bool OvraReverseChannel::receiveOne() {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  ssize_t received = ::recvfrom(socket_, buffer_, kBufferSize - 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (received <= 0) return false;
  lastSender_ = from;
  char dotted[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
  REVERSE_TRACE(kTraceInfo, "The remote_addr is %d", ntohs(from.sin_port));
  REVERSE_TRACE(kTraceInfo, "The remote_addr is %s", dotted);

  buffer_[received] = '\0';
  std::string_view text(buffer_, std::strlen(buffer_));
  Json::Value msg;
  std::string error;
  if (!ovra::safeJsonParse(text, msg, error)) {
    REVERSE_TRACE(kTraceWarn, "datagram of %zd bytes dropped: %s", received, error.c_str());
    return true;
  }
  dispatch(msg);
  return true;
}

void OvraReverseChannel::dispatch(const Json::Value& msg) {
  using Handler = void (OvraReverseChannel::*)(const Json::Value&);
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"reverse", &OvraReverseChannel::onReverse},
      {"reverse_heartbeat", &OvraReverseChannel::onHeartBeat},
      {"reverse_startcast", &OvraReverseChannel::onStartCast},
  };
  const Json::Value* kind = msg.isObject() ? msg.find("msg", "msg" + 3) : nullptr;
  if (kind == nullptr || kind->isNull()) return;
  if (!kind->isString()) {
    REVERSE_TRACE(kTraceWarn, "datagram with a \"msg\" that is not text dropped");
    return;
  }
  auto handler = handlers.find(kind->asString());
  if (handler != handlers.end()) (this->*handler->second)(msg);
}

void OvraReverseChannel::onReverse(const Json::Value& msg) {
  REVERSE_TRACE(kTraceInfo, "receive mouse reverse message");
  if (!registered_ || lastSender_.sin_addr.s_addr != receiverAddress_.s_addr) {
    REVERSE_TRACE(kTraceWarn, "mouse message from an address other than the receiver's dropped");
    return;
  }
  std::optional<Control::ReverseEventMsg> decoded = Control::DecodeReverseEvent(msg);
  if (!decoded) return;
  Control::MouseEvent event;
  event.x = decoded->type == kTypeMove ? decoded->dx : decoded->x;
  event.y = decoded->type == kTypeMove ? decoded->dy : decoded->y;
  event.viewWidth = decoded->viewWidth;
  event.viewHeight = decoded->viewHeight;
  event.screenWidth = width_;
  event.screenHeight = height_;
  event.screen = screen_;
  if (decoded->type == kTypeWheel) {
    event.buttons = decoded->x > 0 ? Control::mouse_buttons::RightDown : Control::mouse_buttons::RightUp;
    injector_.injectScollEvent(event);
  } else {
    event.buttons = ButtonsOfType(decoded->type);
    injector_.injectPointerEvent(event);
  }
}

void OvraReverseChannel::onHeartBeat(const Json::Value& msg) {
  REVERSE_TRACE(kTraceInfo, "receive HEARTBEAT message");
  std::optional<Control::OvraReverseHeartBeat> heartbeat = Control::DecodeHeartBeat(msg);
  if (!heartbeat) return;
  if (heartbeat->deviceId != OvraReverseCtx::instance().deviceId()) {
    REVERSE_TRACE(kTraceInfo, "not right device in heart beat message");
    return;
  }
  sendTo(Control::EncodeHeartBeat(*heartbeat), lastSender_);
}

void OvraReverseChannel::onStartCast(const Json::Value& msg) {
  REVERSE_TRACE(kTraceInfo, "receive start cast request message");
  std::optional<Control::OvraReverseStartCast> request = Control::DecodeStartCast(msg);
  if (!request) return;
  OvraReverseCtx& context = OvraReverseCtx::instance();
  const std::string deviceId = context.deviceId();
  const std::string requestDeviceId;  // the request's own identifier is not read
  if (deviceId.empty()) {
    sendTo(Control::EncodeStartCastRsp(request->seq, ""), lastSender_);
    return;
  }
  const std::string reply = Control::EncodeStartCastRsp(request->seq, deviceId);
  REVERSE_TRACE(kTraceInfo, "The Device ID of msg is %s", requestDeviceId.c_str());
  REVERSE_TRACE(kTraceInfo, "The rsp msg is %s", reply.c_str());
  OvraReverseCallback* callback = context.callback();
  if (callback == nullptr) {
    REVERSE_TRACE(kTraceError, "callback does not exit");
    return;
  }
  REVERSE_TRACE(kTraceInfo, "callback address: %d", static_cast<int>(reinterpret_cast<uintptr_t>(callback)));
  REVERSE_TRACE(kTraceInfo, "Notify user");
  REVERSE_TRACE(kTraceInfo, "message ip1:%s,message ip2:%s,name: %s", request->receiverIp.c_str(),
                request->receiverIp2.c_str(), request->receiverName.c_str());
  callback->onReverseEvent(request->receiverIp.c_str(), request->receiverIp2.c_str(), request->receiverName.c_str(),
                           request->receiverPinCode.c_str());
  sendTo(reply, lastSender_);
}

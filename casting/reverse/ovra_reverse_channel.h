#pragma once

// The PC's end of the reverse channel: UDP port 8192, registration with the receiver, heartbeat and
// start-cast replies, and the receiver's mouse events handed to the injector. Everything but open
// and close runs on the context's loop thread.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

#include <json/json.h>

#include "casting/base/event_loop.h"
#include "casting/reverse/mouse_injector.h"

class OvraReverseChannel {
 public:
  static constexpr uint16_t kPort = 8192;
  // Received datagrams are cut here, leaving room for the NUL that ends the text.
  static constexpr size_t kBufferSize = 4096;
  // A wake-up of the read event handles at most this many datagrams, so a flood cannot hold the
  // loop away from its timers and posted work.
  static constexpr int kMaxDatagramsPerWake = 64;

  OvraReverseChannel(ovra::EventLoop& loop, std::unique_ptr<platform::DesktopInput> desktop);
  ~OvraReverseChannel();
  OvraReverseChannel(const OvraReverseChannel&) = delete;
  OvraReverseChannel& operator=(const OvraReverseChannel&) = delete;

  // Binds port 8192 on all addresses and starts reading.
  bool open();
  // Stops the context's loop, then drops the read event and the socket.
  void close();

  void ResetDeviceName(const std::string& name);
  void setDeviceName(const std::string& name) { deviceName_ = name; }
  void setScreenParam(int width, int height, int screen);
  // Sends "reverse_reg" to ip:port and takes ip as the only address whose mouse events are accepted.
  void registerToReceiver(const std::string& ip, uint16_t port);

  // Tells this channel from a later one that may reuse its address.
  uint64_t serial() const { return serial_; }

 private:
  void onReadable();
  // One received datagram: false when nothing more is waiting.
  bool receiveOne();
  void dispatch(const Json::Value& msg);
  void onReverse(const Json::Value& msg);
  void onHeartBeat(const Json::Value& msg);
  void onStartCast(const Json::Value& msg);
  void sendTo(const std::string& datagram, const sockaddr_in& to);
  void closeSocket();

  ovra::EventLoop& loop_;
  uint64_t serial_;
  char buffer_[kBufferSize];
  std::unique_ptr<ovra::LoopEvent> readWatch_;
  int socket_ = -1;
  std::unique_ptr<platform::DesktopInput> desktop_;
  Control::MouseInjector injector_;
  int width_ = 0, height_ = 0, screen_ = 1;
  std::string deviceName_;
  sockaddr_in lastSender_{};
  bool registered_ = false;
  in_addr receiverAddress_{};
};

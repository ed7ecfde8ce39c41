#pragma once
// The capture layer's network stack: lwIP, patched to act as every destination at once, terminates
// captured TCP. Captured TCP connections and UDP datagrams go to the Handler.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/tun2socks/device/device.h"
#include "pkg/tun2socks/stack/packet_writer.h"
#include "pkg/tun2socks/stack/tcp_conn.h"

namespace stack {

struct UDPPacket {
  EndpointID id;  // Local: the datagram's destination, Remote: its source
  std::vector<uint8_t> data;
  const std::vector<uint8_t>& Data() const { return data; }
  void Drop() {}
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void Add(std::shared_ptr<TcpConn> conn) = 0;
  virtual void AddPacket(UDPPacket packet) = 0;
};

struct Settings {
  uint8_t ttl = 0;
  bool noDelay = false;
  uint32_t keepIdleMs = 60000, keepIntervalMs = 30000;
  int icmpBurst = 0, icmpPerSecond = 0;
};

class Stack;
using Option = std::function<util::Error(Stack&)>;

// UDP intake counters.
struct UDPStats {
  std::atomic<uint64_t> PacketsReceived{0}, MalformedPacketsReceived{0}, ChecksumErrors{0};
};

class Stack final : public device::NetworkDispatcher {
 public:
  // Builds the stack over `ep` (attaching starts the device's dispatch task).
  static util::Result<std::unique_ptr<Stack>> New(device::Device* ep, Handler* handler, const std::vector<Option>& opts);
  ~Stack() override;

  void DeliverNetworkPacket(uint16_t protocol, std::span<const uint8_t> packet) override;
  std::span<uint8_t> ReceiveBuffer(size_t size) override;

  Settings settings;
  const UDPStats& UDP() const { return udp_; }

 private:
  struct Lwip;
  Stack(device::Device* ep, Handler* handler);
  void deliverTCP(std::span<const uint8_t> packet);
  void deliverUDP(std::span<const uint8_t> packet);
  void refuseIPv6(std::span<const uint8_t> packet);
  void answerEcho(std::span<const uint8_t> packet);
  bool icmpAllowed();

  device::Device* ep_;
  Handler* handler_;
  PacketWriter writer_;
  UDPStats udp_;
  std::unique_ptr<Lwip> lwip_;
  // The pbuf the device reads into (its reading thread alone touches it): a large TCP segment goes to
  // lwIP in it as read, anything else is copied out and the pbuf read into again.
  pbuf* received_ = nullptr;
  std::mutex icmpMu_;
  double icmpTokens_ = 0;
  util::Clock::time_point icmpRefill_{};
};

Option WithDefaultTTL(uint8_t ttl);
Option WithTCPDelay(bool on);
Option WithICMPBurst(int burst);
Option WithICMPLimit(int perSecond);
Option WithTCPKeepAlive(uint32_t idleMs, uint32_t intervalMs);
// The settings the bridge uses.
Option WithDefault();

}  // namespace stack

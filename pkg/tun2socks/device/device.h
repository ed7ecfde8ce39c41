#pragma once
// What the network stack sees of the link under it: whole IP packets in, whole IP packets out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pkg/util/error.h"

namespace device {

constexpr uint16_t ProtoIPv4 = 0x0800;
constexpr uint16_t ProtoIPv6 = 0x86DD;

// Where received packets go (the stack).
class NetworkDispatcher {
 public:
  virtual ~NetworkDispatcher() = default;
  virtual void DeliverNetworkPacket(uint16_t protocol, std::span<const uint8_t> packet) = 0;
  // Where the device reads the next packet, at least `size` bytes, so that a dispatcher keeping
  // packets needs no copy of it; the packet delivered next lies there. None, or a smaller one: the
  // device reads into a buffer of its own.
  virtual std::span<uint8_t> ReceiveBuffer(size_t /*size*/) { return {}; }
};

// The stack's error for an endpoint that cannot send.
extern const util::Error ErrInvalidEndpointState;
// The stack's error for an operation the endpoint does not offer.
extern const util::Error ErrNotSupported;

class Device {
 public:
  virtual ~Device() = default;
  // Starts delivering received packets to `dispatcher`.
  virtual void Attach(NetworkDispatcher* dispatcher) = 0;
  virtual bool IsAttached() const = 0;
  virtual uint32_t MTU() const = 0;
  virtual uint32_t MaxHeaderLength() const { return 0; }
  virtual void Wait() {}
  virtual util::Error WritePacket(std::span<const uint8_t> packet) = 0;
  // Writes in order, stopping at the first failure; returns how many were written.
  virtual size_t WritePackets(const std::vector<std::span<const uint8_t>>& packets) = 0;
  virtual util::Error WriteRawPacket(std::span<const uint8_t>) { return ErrNotSupported; }
  // Whether WritePartialChecksum is offered.
  virtual bool OffloadsChecksums() const { return false; }
  // Writes an IPv4 TCP or UDP packet whose checksum field holds only the pseudo-header sum: the kernel
  // needs no checksum to deliver it on this host, and completes it for a packet that leaves.
  virtual util::Error WritePartialChecksum(std::span<const uint8_t>) { return ErrNotSupported; }
  virtual void Close() = 0;
  virtual std::string Name() const = 0;
  virtual std::string Type() const = 0;
};

}  // namespace device

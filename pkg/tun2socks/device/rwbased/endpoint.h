#pragma once
// Turns any reader/writer of whole IP packets into a link endpoint: one task reads packets and
// hands them to the stack by IP version; the stack's writes go straight to the writer.
#include <atomic>
#include <thread>

#include "pkg/tun2socks/device/device.h"

namespace rwbased {

class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  // One whole packet into `packet` (cut to its length); returns the packet's full length.
  virtual util::Result<size_t> Read(std::span<uint8_t> packet) = 0;
  virtual util::Result<size_t> Write(std::span<const uint8_t> packet) = 0;
};

class Endpoint : public device::Device {
 public:
  static util::Result<std::unique_ptr<Endpoint>> New(ReadWriter* rw, uint32_t mtu);
  ~Endpoint() override;

  void Attach(device::NetworkDispatcher* dispatcher) override;
  bool IsAttached() const override { return dispatcher_.load() != nullptr; }
  uint32_t MTU() const override { return mtu_; }
  util::Error WritePacket(std::span<const uint8_t> packet) override;
  size_t WritePackets(const std::vector<std::span<const uint8_t>>& packets) override;
  void Close() override {}
  std::string Name() const override { return ""; }
  std::string Type() const override { return "rw"; }

  // Waits for the dispatch task to end (after a read failure).
  void Join();

 protected:
  Endpoint(ReadWriter* rw, uint32_t mtu) : rw_(rw), mtu_(mtu) {}

 private:
  void dispatchLoop();

  ReadWriter* rw_;
  uint32_t mtu_;
  std::atomic<device::NetworkDispatcher*> dispatcher_{nullptr};
  std::thread loop_;
};

}  // namespace rwbased

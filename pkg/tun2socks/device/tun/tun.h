#pragma once
// The TUN adapter: a /dev/net/tun interface read and written one whole IP packet at a time, with the
// packet endpoint on top. Each packet travels behind a virtio-net header (no packet information
// header), which lets a written packet leave its checksum to the kernel.
#include <memory>
#include <mutex>
#include <condition_variable>

#include "pkg/tun2socks/device/rwbased/endpoint.h"

namespace tun {

constexpr uint32_t DefaultMTU = 1420;

class TUN final : public rwbased::Endpoint, public rwbased::ReadWriter {
 public:
  ~TUN() override;
  util::Result<size_t> Read(std::span<uint8_t> packet) override;
  // A packet the kernel cannot take now is dropped: count 0, no error.
  util::Result<size_t> Write(std::span<const uint8_t> packet) override;
  bool OffloadsChecksums() const override { return true; }
  util::Error WritePartialChecksum(std::span<const uint8_t> packet) override;
  // Wakes a blocked read, waits for reads and writes in progress, then closes the interface.
  void Close() override;
  std::string Name() const override { return name_; }
  std::string Type() const override { return "tun"; }

 private:
  friend util::Result<std::unique_ptr<device::Device>> Open(const std::string& name, uint32_t mtu);
  TUN(int fd, int wake, std::string name, uint32_t mtu);
  bool enter();
  void leave();
  util::Result<size_t> write(const void* header, std::span<const uint8_t> packet);

  int fd_, wake_;
  std::string name_;
  std::mutex mu_;
  std::condition_variable idle_;
  int busy_ = 0;
  bool closed_ = false;
};

// Creates the interface `name`; an MTU of 0 means 1420.
util::Result<std::unique_ptr<device::Device>> Open(const std::string& name, uint32_t mtu);

}  // namespace tun

#pragma once
// Writes lwIP's outgoing packets to the device from a thread of its own: lwIP hands them over
// with its core lock held, where nothing may wait or write to the device.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pkg/tun2socks/device/device.h"

namespace stack {

class PacketWriter {
 public:
  // A full queue drops the packet, as a full device queue would: TCP sends it again. The bound is in bytes
  // and holds several connections' full send windows, so that bulk flows are not cut back by drops.
  static constexpr size_t kCapacityBytes = 32u << 20;

  explicit PacketWriter(device::Device* ep);
  ~PacketWriter();  // writes what is queued, then stops
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  // A buffer of `size` bytes for the next packet, from those already written when there are any:
  // the per-packet path does not allocate.
  std::vector<uint8_t> Buffer(size_t size);
  // Queues `packet`; never waits.
  void Push(std::vector<uint8_t> packet);
  // Returns a buffer from Buffer that is not sent after all.
  void Recycle(std::vector<uint8_t> buffer);

 private:
  void run();
  void keepSpare(std::vector<uint8_t>&& buffer);  // with mu_ held

  device::Device* ep_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::vector<uint8_t>> queue_;
  size_t queuedBytes_ = 0;
  std::vector<std::vector<uint8_t>> spare_;  // written buffers kept for reuse
  static constexpr size_t kSpareBuffers = 1024;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace stack

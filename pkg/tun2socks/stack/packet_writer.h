#pragma once
// Writes lwIP's outgoing packets to the device from a thread of its own, straight from lwIP's
// buffers: lwIP hands them over with its core lock held, where nothing may wait or write to the
// device. A queued packet holds a reference to its pbuf, so lwIP sends no segment again while it
// waits here. The references are given back under the core lock, but not by this thread: waiting
// for the lock between writes would stall the device behind every session's lwIP work. Written
// packets go to lwIP's own thread, and the next packet queued takes them back too.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pkg/tun2socks/device/device.h"

struct pbuf;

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

  // Queues `packet` with a reference of its own; never waits. Called with the core lock held.
  void Push(pbuf* packet);

 private:
  void run();
  void write(pbuf* packet);
  void giveBack(std::deque<pbuf*>& written);
  void releaseWritten();  // with the core lock held

  device::Device* ep_;
  const bool partialChecksums_;  // lwIP's packets carry only the pseudo-header sum, for the device to complete
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<pbuf*> queue_;
  size_t queuedBytes_ = 0;
  std::vector<pbuf*> written_;  // references to give back
  bool releasePosted_ = false;  // lwIP's thread has been asked to give them back
  bool stop_ = false;
  std::vector<uint8_t> gather_;  // a packet in several pbufs, made contiguous (the writer's thread only)
  std::thread thread_;
};

}  // namespace stack

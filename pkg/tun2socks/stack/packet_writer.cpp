#include "pkg/tun2socks/stack/packet_writer.h"

namespace stack {

PacketWriter::PacketWriter(device::Device* ep) : ep_(ep), thread_([this] { run(); }) {}

PacketWriter::~PacketWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

std::vector<uint8_t> PacketWriter::Buffer(size_t size) {
  std::vector<uint8_t> buffer;
  {
    std::lock_guard lock(mu_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.resize(size);
  return buffer;
}

void PacketWriter::Recycle(std::vector<uint8_t> buffer) {
  std::lock_guard lock(mu_);
  keepSpare(std::move(buffer));
}

void PacketWriter::keepSpare(std::vector<uint8_t>&& buffer) {
  if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
}

void PacketWriter::Push(std::vector<uint8_t> packet) {
  {
    std::lock_guard lock(mu_);
    if (queuedBytes_ + packet.size() > kCapacityBytes) {
      keepSpare(std::move(packet));
      return;
    }
    queuedBytes_ += packet.size();
    queue_.push_back(std::move(packet));
  }
  ready_.notify_one();
}

void PacketWriter::run() {
  std::deque<std::vector<uint8_t>> batch;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch.swap(queue_);
      queuedBytes_ = 0;
    }
    for (const auto& packet : batch) ep_->WritePacket(packet);
    std::lock_guard lock(mu_);
    for (auto& packet : batch) keepSpare(std::move(packet));
    batch.clear();
  }
}

}  // namespace stack

#include "pkg/tun2socks/stack/packet_writer.h"

#include "pkg/tun2socks/stack/lwip.h"

namespace stack {

PacketWriter::PacketWriter(device::Device* ep)
    : ep_(ep), partialChecksums_(ep->OffloadsChecksums()), thread_([this] { run(); }) {}

PacketWriter::~PacketWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  ready_.notify_one();
  thread_.join();
  CoreLock core;
  releaseWritten();
}

void PacketWriter::Push(pbuf* packet) {
  std::vector<pbuf*> written;
  bool queued = false;
  {
    std::lock_guard lock(mu_);
    written.swap(written_);  // a release already asked of lwIP's thread then finds nothing left
    if (queuedBytes_ + packet->tot_len <= kCapacityBytes) {
      pbuf_ref(packet);
      queuedBytes_ += packet->tot_len;
      queue_.push_back(packet);
      queued = true;
    }
  }
  if (queued) ready_.notify_one();
  for (pbuf* done : written) pbuf_free(done);
}

// lwIP leaves a queued packet's buffers alone while the reference is held, so they are read here
// without the core lock.
void PacketWriter::write(pbuf* packet) {
  std::span<const uint8_t> whole(static_cast<const uint8_t*>(packet->payload), packet->len);
  if (packet->next) {
    gather_.resize(packet->tot_len);
    pbuf_copy_partial(packet, gather_.data(), packet->tot_len, 0);
    whole = gather_;
  }
  if (partialChecksums_) {
    ep_->WritePartialChecksum(whole);
  } else {
    ep_->WritePacket(whole);
  }
}

void PacketWriter::run() {
  std::deque<pbuf*> batch;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch.swap(queue_);
      queuedBytes_ = 0;
    }
    for (pbuf* packet : batch) write(packet);
    giveBack(batch);
  }
}

void PacketWriter::giveBack(std::deque<pbuf*>& written) {
  bool post;
  {
    std::lock_guard lock(mu_);
    written_.insert(written_.end(), written.begin(), written.end());
    post = !releasePosted_;
    releasePosted_ = true;
  }
  written.clear();
  if (!post) return;
  auto release = [](void* self) { static_cast<PacketWriter*>(self)->releaseWritten(); };
  if (tcpip_try_callback(release, this) == ERR_OK) return;
  CoreLock core;  // lwIP's queue is full: give them back here, rather than leave them held
  releaseWritten();
}

void PacketWriter::releaseWritten() {
  std::vector<pbuf*> written;
  {
    std::lock_guard lock(mu_);
    written.swap(written_);
    releasePosted_ = false;
  }
  for (pbuf* packet : written) pbuf_free(packet);
}

}  // namespace stack

#include "pkg/tun2socks/device/rwbased/endpoint.h"

#include <algorithm>
#include <vector>

namespace device {
const util::Error ErrInvalidEndpointState = util::Error::New("endpoint is in invalid state");
const util::Error ErrNotSupported = util::Error::New("operation not supported");
}  // namespace device

namespace rwbased {

util::Result<std::unique_ptr<Endpoint>> Endpoint::New(ReadWriter* rw, uint32_t mtu) {
  if (mtu == 0) return {nullptr, util::Error::New("MTU size is zero")};
  return {std::unique_ptr<Endpoint>(new Endpoint(rw, mtu)), {}};
}

Endpoint::~Endpoint() { Join(); }

void Endpoint::Join() {
  if (loop_.joinable()) loop_.join();
}

void Endpoint::Attach(device::NetworkDispatcher* dispatcher) {
  // Stored before the task starts, so that no packet read at the start is dropped.
  dispatcher_ = dispatcher;
  if (!loop_.joinable()) loop_ = std::thread([this] { dispatchLoop(); });
}

void Endpoint::dispatchLoop() {
  // One byte beyond the MTU shows a packet too long for the link; such packets are dropped whole. No
  // IP packet is longer than 65535 bytes, whatever the MTU.
  const size_t size = std::min<size_t>(mtu_ + 1, 0xFFFF);
  std::vector<uint8_t> own(size);
  for (;;) {
    auto* dispatcher = dispatcher_.load();
    std::span<uint8_t> buf = dispatcher ? dispatcher->ReceiveBuffer(size) : std::span<uint8_t>();
    if (buf.size() < size) buf = own;
    auto [n, err] = rw_->Read(buf.first(size));
    if (err) return;
    if (!dispatcher || n == 0 || n > mtu_) continue;
    std::span<const uint8_t> packet(buf.data(), n);
    switch (buf[0] >> 4) {
      case 4:
        dispatcher->DeliverNetworkPacket(device::ProtoIPv4, packet);
        break;
      case 6:
        dispatcher->DeliverNetworkPacket(device::ProtoIPv6, packet);
        break;
      default:
        break;
    }
  }
}

util::Error Endpoint::WritePacket(std::span<const uint8_t> packet) {
  if (rw_->Write(packet).err) return device::ErrInvalidEndpointState;
  return {};
}

size_t Endpoint::WritePackets(const std::vector<std::span<const uint8_t>>& packets) {
  size_t written = 0;
  for (auto packet : packets) {
    if (WritePacket(packet)) break;
    ++written;
  }
  return written;
}

}  // namespace rwbased

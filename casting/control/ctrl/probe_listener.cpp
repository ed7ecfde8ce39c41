/*
 * Receives probe responses on a non-blocking UDP socket and passes the valid ones to the host.
 * Opening binds the socket and has the event loop watch it; each wake-up then reads a limited
 * batch, and every datagram is decoded from a fixed big-endian layout before the callback is
 * called. Closing undoes this in reverse order.
 */
#include "casting/control/ctrl/probe_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <cstring>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"

namespace ovra {

namespace {

// A longer datagram is cut to this size, which loses nothing: decoding reads no further than byte
// 384.
constexpr size_t kDatagramSize = 1500;
constexpr size_t kTypeOffset = 4;
constexpr size_t kSerialOffset = 12;
constexpr size_t kSerialSize = 64;
constexpr size_t kNameOffset = 76;
constexpr size_t kNameSize = 256;
// The port and three version words take bytes 372 to 379, which is why the fixed part ends at 380.
constexpr size_t kPortOffset = 372;
constexpr size_t kVersionOffset = 374;
constexpr size_t kMaskOffset = 380;

// Each byte is widened before shifting, so a high first byte cannot overflow a signed int. Reading
// by bytes also works at any alignment.
uint32_t readU32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

// Bytes 1F FC give 8188.
uint16_t readU16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

// A NUL-terminated text within its field; a field without a NUL is taken whole.
std::string readText(const uint8_t* at, size_t size) {
  const auto* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

}  // namespace

bool ProbeResponse::decode(const uint8_t* data, size_t length) {
  // This one check covers all the fixed offsets below; on failure the fields keep their previous
  // values.
  if (length < kFixedSize) return false;
  type = readU32(data + kTypeOffset);
  serial = readText(data + kSerialOffset, kSerialSize);
  name = readText(data + kNameOffset, kNameSize);
  port = readU16(data + kPortOffset);
  version_major = readU16(data + kVersionOffset);
  version_minor = readU16(data + kVersionOffset + 2);
  version_patch = readU16(data + kVersionOffset + 4);
  // Lengths 380 to 383 hold no complete mask and yield 0.
  mask = length >= kMaskedSize ? readU32(data + kMaskOffset) : 0;
  return true;
}

bool ProbeListener::open() {
  socket_ = std::make_unique<util::Socket>(0);
  int fd = socket_->fd();
  // Non-blocking mode is essential: receive() reads until the socket is empty, and a blocking read
  // would then stall the loop thread.
  if (fd == util::Socket::kInvalid || !socket_->setBroadcast(true) || !socket_->bindAny(0) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    socket_.reset();
    return false;
  }
  read_event_ = OvEventCtx::instance().loop().watchReadable(fd, [this] { receive(); });
  if (!read_event_ || !read_event_->arm()) {
    close();
    return false;
  }
  return true;
}

void ProbeListener::close() {
  read_event_.reset();  // off the loop before its socket closes
  socket_.reset();
}

int ProbeListener::port() const { return socket_ ? socket_->localPort() : 0; }

void ProbeListener::receive() {
  uint8_t buffer[kDatagramSize];
  for (int i = 0; i < kMaxDatagramsPerWake; ++i) {
    sockaddr_in from{};
    // An empty datagram returns 0, which is no end of stream for UDP; it goes on to handle() and
    // fails decoding there.
    ssize_t n = socket_->recvfrom(buffer, sizeof(buffer), from);
    if (n < 0) return;  // would block
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
    handle(buffer, static_cast<size_t>(n), ip);
  }
}

void ProbeListener::handle(const uint8_t* data, size_t length, const std::string& fromIp) {
  OV_LOG(OV_LOG_CRIT, "rsp_parse");
  ProbeResponse rsp;
  // A datagram too short for the fixed layout is not read past its end.
  if (!rsp.decode(data, length) || rsp.type != ProbeResponse::kTypeResponse) return;
  auto logResponse = [&] {
    OV_LOG(OV_LOG_INFO, "get rsp: name:%s version:%d.%d.%d ip:%s port:%d devSeq:%s mask:%u", rsp.name.c_str(),
           rsp.version_major, rsp.version_minor, rsp.version_patch, fromIp.c_str(), rsp.port, rsp.serial.c_str(),
           rsp.mask);
  };
  logResponse();
  // The texts belong to this call's locals, so the host must copy whatever it wants to keep.
  if (callbacks_.OnOvraReceiverProbed) {
    callbacks_.OnOvraReceiverProbed(fromIp.c_str(), rsp.port, rsp.name.c_str(), rsp.serial.c_str());
  }
  logResponse();
}

}  // namespace ovra

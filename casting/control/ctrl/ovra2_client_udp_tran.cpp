/*
 * Carries control messages over a non-blocking UDP socket watched by the event loop. open() stores
 * the receiver's address and arms the read event; each wake-up then runs receive(), which filters
 * a datagram by size and sender before its text goes to the listener. send() uses the same stored
 * address, and close() can be repeated.
 */
#include "casting/control/ctrl/ovra2_client_udp_tran.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <string>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"
#include "casting/control/ctrl/msg_mask.h"

namespace ovra {

Ovra2ClientUdpTran::~Ovra2ClientUdpTran() { close(); }

int Ovra2ClientUdpTran::open(const std::string& ip, int port) {
  receiver_.sin_family = AF_INET;
  receiver_.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip.c_str(), &receiver_.sin_addr) != 1) {
    OV_LOG(OV_LOG_ERROR, "Ovra2ClientUdpTran open invalid ip %s", ip.c_str());
    return -1;
  }
  socket_ = std::make_unique<util::Socket>(0);
  if (socket_->fd() != util::Socket::kInvalid) {
    // Keeps recvfrom() from stalling the loop thread when a wake-up finds nothing to read.
    fcntl(socket_->fd(), F_SETFL, fcntl(socket_->fd(), F_GETFL) | O_NONBLOCK);
    read_event_ = OvEventCtx::instance().loop().watchReadable(socket_->fd(), [this] { receive(); });
  }
  if (!read_event_ || !read_event_->arm()) {
    OV_LOG(OV_LOG_ERROR, "Ovra2ClientUdpTran open Socket error");
    close();
    return -1;
  }
  return 0;
}

void Ovra2ClientUdpTran::close() {
  read_event_.reset();  // off the loop before its socket closes
  socket_.reset();
}

int Ovra2ClientUdpTran::send(const char* data, size_t length) {
  // Without a socket this counts as 0 bytes sent, not as -1.
  if (!socket_) return 0;
  // A simulated loss claims full success, as a datagram lost on the network would.
  if (loss_ && loss_->drop()) return static_cast<int>(length);
  int result = static_cast<int>(socket_->sendto(data, length, receiver_));
  if (result <= 0) OV_LOG(OV_LOG_INFO, "udp send login failed :%d", result);
  return result;
}

void Ovra2ClientUdpTran::receive() {
  if (!socket_) return;
  sockaddr_in from{};
  // MSG_TRUNC reports a datagram's full length, so one too long for the buffer is recognised.
  ssize_t result = socket_->recvfrom(buffer_, kBufferSize - 1, from, MSG_TRUNC);
  if (result <= 0) return;
  // At most 1499 bytes are taken, which leaves the last byte of the 1500 for the NUL.
  if (static_cast<size_t>(result) > kBufferSize - 1) {
    OV_LOG(OV_LOG_WARN, "UdpTran drop datagram of %d bytes", static_cast<int>(result));
    return;
  }
  // Both sides are in network byte order, so they compare without conversion.
  if (from.sin_addr.s_addr != receiver_.sin_addr.s_addr || from.sin_port != receiver_.sin_port) {
    OV_LOG(OV_LOG_DEBUG, "UdpTran drop datagram from another address");
    return;
  }
  buffer_[result] = '\0';
  std::string text(buffer_);  // up to the first NUL
  OV_LOG(OV_LOG_INFO, "UdpTran recv:%s", ovra2MaskMsg(text).c_str());
  listener_.parseMsg(text);
}

}  // namespace ovra

/*
 * Carries zero-terminated texts over one TCP connection, using a libevent bufferevent on the
 * shared event base. open() only starts the connection; its outcome and any later loss come
 * through handleEvent(), which passes them to the listener. Received bytes go from onRead() to
 * onData(), which collects them in a fixed buffer and hands each complete text to the listener's
 * parseMsg(). close() sends what is still queued, frees the connection and may be called
 * repeatedly.
 */
#include "casting/control/ctrl/ovra2_client_tcp_tran.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "casting/base/ov_event_ctx.h"
#include "casting/base/ov_log.h"

namespace ovra {

Ovra2ClientTcpTran::~Ovra2ClientTcpTran() { close(); }

// Takes numeric IPv4 only, as inet_pton resolves no names. A 0 means the attempt has started, not
// that the peer answered.
int Ovra2ClientTcpTran::open(const std::string& ip, int port) {
  event_base* base = OvEventCtx::instance().base();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (base == nullptr || inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return -1;
  // The -1 leaves creating the socket to the connect call. Freeing the bufferevent closes that
  // socket, locking allows use from several threads, and deferred callbacks run from the loop
  // instead of inside the call that caused them.
  bev_ = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE | BEV_OPT_THREADSAFE | BEV_OPT_DEFER_CALLBACKS);
  if (bev_ == nullptr) return -1;
  bufferevent_setcb(bev_, onRead, nullptr, onEvent, this);
  bufferevent_enable(bev_, EV_READ);
  return bufferevent_socket_connect(bev_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

void Ovra2ClientTcpTran::close() {
  if (bev_ == nullptr) return;
  // A last message still queued (the "hangup" of a closing session) goes out before the socket
  // closes; the socket is non-blocking, so this never waits. The buffered connection keeps its
  // output's start frozen for its own writes, hence the unfreeze.
  evutil_socket_t fd = bufferevent_getfd(bev_);
  evbuffer* output = bufferevent_get_output(bev_);
  const size_t queued = evbuffer_get_length(output);
  if (fd >= 0 && queued > 0) {
    evbuffer_unfreeze(output, 1);
    // MSG_NOSIGNAL: a peer that has gone must not end the process with SIGPIPE.
    ::send(fd, evbuffer_pullup(output, -1), queued, MSG_NOSIGNAL);
  }
  bufferevent_free(bev_);
  bev_ = nullptr;
}

// Only queues the bytes: 0 does not mean they were sent. Data queued before the connection is up
// goes out once it is.
int Ovra2ClientTcpTran::send(const char* data, size_t length) {
  if (bev_ == nullptr) return -1;
  return bufferevent_write(bev_, data, length);
}

void Ovra2ClientTcpTran::onRead(bufferevent* bev, void* arg) {
  auto* self = static_cast<Ovra2ClientTcpTran*>(arg);
  char chunk[kBufferSize];
  // Drain the input: bytes left behind would wait for the next arrival.
  size_t n;
  while ((n = bufferevent_read(bev, chunk, sizeof(chunk))) > 0) self->onData(chunk, n);
}

// TCP may split or join texts anywhere. If "ab" arrives and then "c\0d", the first call keeps
// "ab", the second delivers "abc" and keeps "d".
void Ovra2ClientTcpTran::onData(const char* data, size_t length) {
  if (length + fill_ > kBufferSize) {
    OV_LOG(OV_LOG_WARN, "buffer_idx:%d length:%d", static_cast<int>(fill_), static_cast<int>(length));
  }
  while (length > 0) {
    // The rest of an oversized text is thrown away up to its zero byte; normal reading resumes
    // right behind it.
    if (skipping_) {
      const char* end = static_cast<const char*>(memchr(data, '\0', length));
      if (end == nullptr) return;
      length -= static_cast<size_t>(end - data) + 1;
      data = end + 1;
      skipping_ = false;
      continue;
    }
    size_t copied = std::min(length, kBufferSize - fill_);
    memcpy(buffer_ + fill_, data, copied);
    fill_ += copied;
    data += copied;
    length -= copied;
    const char* end;
    while ((end = static_cast<const char*>(memchr(buffer_, '\0', fill_))) != nullptr) {
      size_t textLength = static_cast<size_t>(end - buffer_);
      listener_.parseMsg(std::string(buffer_, textLength));
      fill_ -= textLength + 1;
      memmove(buffer_, end + 1, fill_);
    }
    // A full buffer without a zero byte can take nothing more. Without emptying it, the next round
    // would copy 0 bytes and the loop would not end.
    if (fill_ == kBufferSize) {
      OV_LOG(OV_LOG_WARN, "buffer full without message end, discard %d bytes", static_cast<int>(fill_));
      fill_ = 0;
      skipping_ = true;
    }
  }
}

void Ovra2ClientTcpTran::onEvent(bufferevent*, short what, void* arg) {
  static_cast<Ovra2ClientTcpTran*>(arg)->handleEvent(what);
}

void Ovra2ClientTcpTran::handleEvent(short what) {
  if (what & BEV_EVENT_EOF) {
    listener_.OnSocketClose();
  } else if (what & BEV_EVENT_ERROR) {
    OV_LOG(OV_LOG_DEBUG, "the client BEV_EVENT_ERROR");
    OV_LOG(OV_LOG_INFO, "Error code val %d", EVUTIL_SOCKET_ERROR());
    listener_.OnSocketError();
  } else if (what & BEV_EVENT_TIMEOUT) {
    OV_LOG(OV_LOG_DEBUG, "the client connect timeout");
    listener_.OnSocketTimeout();
  } else if (what & BEV_EVENT_CONNECTED) {
    OV_LOG(OV_LOG_DEBUG, "the client has connected to server");
    bufferevent_setcb(bev_, onRead, nullptr, onEvent, this);
    bufferevent_enable(bev_, EV_READ | EV_WRITE);
    enableKeepalive();
    listener_.OnSocketConnected();
  }
}

// A failing option is logged and the connection stays in use. Both times are in seconds.
void Ovra2ClientTcpTran::enableKeepalive() {
  OV_LOG(OV_LOG_INFO, "Keepalive time val: %d,keepalive interval val: %d", kKeepaliveIdle, kKeepaliveInterval);
  int fd = bufferevent_getfd(bev_);
  int on = 1;
  int idle = kKeepaliveIdle;
  int interval = kKeepaliveInterval;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0) {
    OV_LOG(OV_LOG_ERROR, "WSAIoctl failed: %d/n", EVUTIL_SOCKET_ERROR());
  }
}

}  // namespace ovra

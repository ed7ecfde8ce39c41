/*
 * Receives control messages over TCP and UDP on one port and hands each to the ControlSession of
 * its peer. Main loop watches lead to OnAccept, OnStream and OnDatagram; AddPeer creates a peer
 * and gives its session a function to answer with. peers_ owns the peers and is keyed by session.
 * A finished session comes back through Release, which only marks its peer: the session may still
 * be running further up the call stack, so OnReap deletes it from an idle callback.
 */
#include "tools/ovra_receive/control_listener.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tools/fake_receiver/receiver_wire.h"
#include "tools/ovra_send/event_log.h"

namespace ovra_receive {

namespace {

// Peers talking at once, logged in or not: one casts, a few may be refused meanwhile.
constexpr size_t kMaxPeers = 8;
// A control message is far smaller; a peer that sends more without a NUL is not speaking the protocol.
constexpr size_t kMaxMessage = 8192;

std::string Dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

// The local address a reply to `peer` leaves from: what the setup answer names as this receiver's.
std::string LocalAddressTowards(const sockaddr_in& peer) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  socklen_t size = sizeof local;
  // Connecting a UDP socket sends nothing; it makes the kernel pick a route, and with it the local
  // address that getsockname then reads.
  const bool known = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0;
  if (fd >= 0) close(fd);
  return known ? Dotted(local) : "0.0.0.0";
}

int BoundSocket(int type, int port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  // For TCP this allows a restart while old connections linger in TIME_WAIT. On UDP it would let
  // two receivers bind the same port, so a taken port would go unnoticed.
  if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && listen(fd, 8) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

ControlListener::~ControlListener() {
  for (auto& [session, peer] : peers_) {
    if (peer->watch != 0) g_source_remove(peer->watch);
    if (peer->fd >= 0) close(peer->fd);
  }
  // These sources hold a plain pointer to the listener, and so does a pending reap; left in the
  // loop they would call into a deleted object.
  if (tcpWatch_ != 0) g_source_remove(tcpWatch_);
  if (udpWatch_ != 0) g_source_remove(udpWatch_);
  if (reap_ != 0) g_source_remove(reap_);
  if (tcp_ >= 0) close(tcp_);
  if (udp_ >= 0) close(udp_);
}

bool ControlListener::Open(int port) {
  tcp_ = BoundSocket(SOCK_STREAM, port);
  udp_ = BoundSocket(SOCK_DGRAM, port);
  if (tcp_ < 0 || udp_ < 0) {
    error_ = "port " + std::to_string(port) + " (TCP or UDP) cannot be bound: " + std::strerror(errno);
    return false;
  }
  tcpWatch_ = g_unix_fd_add(tcp_, G_IO_IN, &ControlListener::OnAccept, this);
  udpWatch_ = g_unix_fd_add(udp_, G_IO_IN, &ControlListener::OnDatagram, this);
  return true;
}

ControlListener::Peer* ControlListener::AddPeer(bool udp, int fd, const sockaddr_in& address) {
  auto peer = std::make_unique<Peer>();
  peer->fd = fd;
  peer->address = address;
  Peer* raw = peer.get();
  const int socket = udp ? udp_ : fd;
  // The lambda may keep the raw pointer because the Peer sits on the heap, does not move when the
  // map changes, and owns the session that holds the lambda. UDP peers share udp_ and differ by
  // address; their own fd stays -1.
  auto send = [raw, udp, socket](const std::string& bytes) {
    if (udp) {
      sendto(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&raw->address),
             sizeof raw->address);
    } else {
      // Control messages are small; a peer that does not read them loses them, and its heartbeats decide.
      ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  };
  peer->session = std::make_unique<ControlSession>(host_, send, udp, Dotted(address), LocalAddressTowards(address));
  // Taken before the move below, after which peer is null.
  ControlSession* key = peer->session.get();
  peers_[key] = std::move(peer);
  return raw;
}

gboolean ControlListener::OnAccept(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<ControlListener*>(data);
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const int fd = accept4(self->tcp_, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return G_SOURCE_CONTINUE;
  // The connection is accepted even when there is no room: left in the queue, it would keep the
  // listening socket readable and the loop would spin.
  if (self->peers_.size() >= kMaxPeers) {
    ovra_send::PrintEvent("connection from " + Dotted(address) + " refused: too many peers");
    close(fd);
    return G_SOURCE_CONTINUE;
  }
  Peer* peer = self->AddPeer(false, fd, address);
  peer->watch = g_unix_fd_add(fd, G_IO_IN, &ControlListener::OnStream, self);
  return G_SOURCE_CONTINUE;
}

gboolean ControlListener::OnStream(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<ControlListener*>(data);
  for (auto& [session, peer] : self->peers_) {
    if (peer->fd == fd && peer->watch != 0) {
      // The peer stays valid during this call even if its session ends, since Release does not
      // erase from peers_.
      self->ReadStream(*peer);
      break;
    }
  }
  return G_SOURCE_CONTINUE;
}

void ControlListener::ReadStream(Peer& peer) {
  char chunk[4096];
  const ssize_t n = recv(peer.fd, chunk, sizeof chunk, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) peer.stream.append(chunk, static_cast<size_t>(n));
  // Only an unfinished message counts as too long. Two full chunks, 8192 bytes, are still allowed
  // without a NUL; whatever the next read adds goes over the limit.
  const bool overlong = peer.stream.size() > kMaxMessage && peer.stream.find('\0') == std::string::npos;
  // Zero bytes mean the peer has closed its side.
  if (n <= 0 || overlong) {
    // The watch ends with the connection; the session says it is over, which releases the peer.
    g_source_remove(peer.watch);
    // Cleared before the session is told, because Release would otherwise remove the same source a
    // second time.
    peer.watch = 0;
    peer.session->OnTransportLost();
    return;
  }
  for (const auto& message : fake_receiver::takeStreamMessages(peer.stream)) {
    // A message can end the session, and Release then clears the watch; the messages left from the
    // same read are dropped.
    if (peer.watch == 0) break;
    peer.session->OnText(message.text);
  }
}

gboolean ControlListener::OnDatagram(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<ControlListener*>(data);
  char buffer[kMaxMessage];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  // One datagram is one message, with no buffering between calls; what exceeds the buffer is cut
  // off by recvfrom.
  const ssize_t n = recvfrom(self->udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (n <= 0) return G_SOURCE_CONTINUE;
  Peer* peer = nullptr;
  for (auto& [session, candidate] : self->peers_) {
    // The fd test keeps out TCP peers, which also have an address. A released UDP peer has its
    // address zeroed and no longer matches.
    if (candidate->fd < 0 && SameAddress(candidate->address, from)) peer = candidate.get();
  }
  if (peer == nullptr) {
    if (self->peers_.size() >= kMaxPeers) return G_SOURCE_CONTINUE;  // dropped: a UDP peer is told nothing
    peer = self->AddPeer(true, -1, from);
  }
  peer->session->OnText(fake_receiver::datagramMessage(std::string_view(buffer, static_cast<size_t>(n))).text);
  return G_SOURCE_CONTINUE;
}

void ControlListener::Release(ControlSession* session) {
  auto found = peers_.find(session);
  if (found == peers_.end()) return;
  Peer& peer = *found->second;
  if (peer.watch != 0) g_source_remove(peer.watch);
  peer.watch = 0;
  if (peer.fd >= 0) {
    // What was answered last (a refusal, a hang-up's answer) leaves before the connection closes.
    shutdown(peer.fd, SHUT_WR);
  }
  peer.address = {};  // a new datagram from that address starts a new conversation
  // One idle callback serves all peers released before it runs.
  if (reap_ == 0) reap_ = g_idle_add(&ControlListener::OnReap, this);
}

gboolean ControlListener::OnReap(gpointer data) {
  auto* self = static_cast<ControlListener*>(data);
  // Returning G_SOURCE_REMOVE ends this source. With the id still set, Release would not schedule
  // another reap and the destructor would remove a source that is gone.
  self->reap_ = 0;
  for (auto it = self->peers_.begin(); it != self->peers_.end();) {
    Peer& peer = *it->second;
    // A TCP peer is finished once its watch is gone. A UDP peer never has a watch, so the port
    // zeroed by Release is its mark.
    if (peer.watch == 0 && (peer.fd >= 0 || peer.address.sin_port == 0)) {
      if (peer.fd >= 0) close(peer.fd);
      // Erasing deletes the Peer and with it the session.
      it = self->peers_.erase(it);
    } else {
      ++it;
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace ovra_receive

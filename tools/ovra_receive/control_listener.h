// The control port: a TCP listener and a UDP socket on one port, each peer (a connection, or a UDP source
// address) given its own control session; peers and their buffers are bounded.
#pragma once

#include <glib.h>
#include <netinet/in.h>

#include <map>
#include <memory>
#include <string>

#include "tools/ovra_receive/control_session.h"

namespace ovra_receive {

class ControlListener {
 public:
  explicit ControlListener(SessionHost& host) : host_(host) {}
  ~ControlListener();
  ControlListener(const ControlListener&) = delete;
  ControlListener& operator=(const ControlListener&) = delete;

  // Binds TCP and UDP `port` on every address; false with error() set when either is taken.
  bool Open(int port);
  const std::string& error() const { return error_; }
  // Called by the host from SessionClosed: the session is deleted once the loop is idle.
  void Release(ControlSession* session);

 private:
  struct Peer {
    std::unique_ptr<ControlSession> session;
    int fd = -1;            // TCP: the connection
    guint watch = 0;        // TCP: its read watch
    std::string stream;     // TCP: bytes not yet ended by a NUL
    sockaddr_in address{};  // UDP: where the sender speaks from
  };

  static gboolean OnAccept(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnDatagram(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnStream(gint fd, GIOCondition condition, gpointer peer);
  static gboolean OnReap(gpointer self);
  Peer* AddPeer(bool udp, int fd, const sockaddr_in& address);
  void ReadStream(Peer& peer);

  SessionHost& host_;
  std::string error_;
  int tcp_ = -1;
  int udp_ = -1;
  guint tcpWatch_ = 0;
  guint udpWatch_ = 0;
  guint reap_ = 0;
  std::map<ControlSession*, std::unique_ptr<Peer>> peers_;
};

}  // namespace ovra_receive

#pragma once
// Between the stack and the proxy: one handler task per captured TCP connection; captured UDP
// datagrams are queued and discarded (the tunnel carries no UDP).
#include <condition_variable>
#include <deque>
#include <mutex>

#include "pkg/tun2socks/config.h"
#include "pkg/tun2socks/proxy.h"
#include "pkg/tun2socks/stack/stack.h"

namespace tun2socks {

class TCPHandler {
 public:
  TCPHandler(std::shared_ptr<Proxier> proxy, const Config& cfg) : proxy_(std::move(proxy)), cfg_(cfg) {}
  // Forwards one captured connection; runs on its own strand.
  asio::awaitable<void> Handle(std::shared_ptr<stack::TcpConn> localConn);

  util::Clock::duration waitTimeout = std::chrono::seconds(5);

 private:
  std::shared_ptr<Proxier> proxy_;
  const Config& cfg_;
};

class TunDispath final : public stack::Handler {
 public:
  TunDispath(std::shared_ptr<Proxier> proxy, const Config& cfg);
  // Never waits (lwIP calls it with its core lock held): queues the connection for the
  // dispatcher's task. lwIP's accepted connections bound the queue.
  void Add(std::shared_ptr<stack::TcpConn> conn) override;
  // Never waits: a full queue drops the datagram.
  void AddPacket(stack::UDPPacket packet) override;
  // The dispatcher's task: starts the UDP workers, then a handler task per connection. Never returns.
  void process();

  static constexpr size_t udpCapacity = 1024;
  static constexpr int workerNum = 5;

 private:
  std::shared_ptr<Proxier> proxy_;
  const Config& cfg_;
  TCPHandler tcphandler_;
  std::mutex mu_;
  std::condition_variable tcpReady_, udpReady_;
  std::deque<std::shared_ptr<stack::TcpConn>> tcpCh_;
  std::deque<stack::UDPPacket> udpCh_;
};

std::unique_ptr<TunDispath> NewTunDispath(std::shared_ptr<Proxier> proxy, const Config& cfg);

}  // namespace tun2socks

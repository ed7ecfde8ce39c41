#include "pkg/tun2socks/dispatch.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <thread>

#include "pkg/socks/relay.h"

namespace tun2socks {

namespace {

void checkErr(const util::Error& err, const char* label, util::Logger& log) {
  if (err) log.Infof("%s err:%s", label, err.c_str());
}

}  // namespace

asio::awaitable<void> TCPHandler::Handle(std::shared_ptr<stack::TcpConn> localConn) {
  util::Logger& log = *cfg_.logger;
  const auto& id = localConn->ID();
  Metadata m;
  m.SrcIP = id.Remote.address();
  m.SrcPort = id.Remote.port();
  m.DstIP = id.Local.address();
  m.DstPort = id.Local.port();
  if (IgnoreRanger().Contains(m.DstIP)) {
    localConn->Close();
    co_return;
  }
  if (cfg_.HandOff) {
    log.Infof("[TCP] %s <-> %s", m.SourceAddress().c_str(), m.DestinationAddress().c_str());
    co_await cfg_.HandOff(localConn, asio::ip::tcp::endpoint(m.DstIP, m.DstPort));
    localConn->Close();
    co_return;
  }
  auto executor = co_await asio::this_coro::executor;
  auto [remote, err] = co_await proxy_->DialContext(executor, m, waitTimeout);
  if (err) {
    log.Warnf("[TCP] dial %s error", m.DestinationAddress().c_str());
    localConn->Close();
    co_return;
  }
  if (auto mid = remote->LocalAddr()) {
    m.MidIP = mid->address();
    m.MidPort = mid->port();
  }
  log.Infof("[TCP] %s <-> %s", m.SourceAddress().c_str(), m.DestinationAddress().c_str());

  // Each end of stream is passed on (the application's FIN reaches the target through strell's
  // listener and the tunnel, the target's reaches the application) while the other direction goes
  // on; a failed direction gives the other waitTimeout more.
  socks::RelayResult r = co_await socks::Relay(*localConn, *remote, {waitTimeout, false, cfg_.IdleTimeout});
  checkErr(r.forward.err, "[TCP] copy buffer local -> remote", log);
  checkErr(r.backward.err, "[TCP] copy buffer local <- remote", log);
  remote->Close();
  localConn->Close();
}

TunDispath::TunDispath(std::shared_ptr<Proxier> proxy, const Config& cfg)
    : proxy_(proxy), cfg_(cfg), tcphandler_(proxy, cfg) {}

std::unique_ptr<TunDispath> NewTunDispath(std::shared_ptr<Proxier> proxy, const Config& cfg) {
  return std::make_unique<TunDispath>(std::move(proxy), cfg);
}

void TunDispath::Add(std::shared_ptr<stack::TcpConn> conn) {
  {
    std::lock_guard lock(mu_);
    tcpCh_.push_back(std::move(conn));
  }
  tcpReady_.notify_one();
}

void TunDispath::AddPacket(stack::UDPPacket packet) {
  {
    std::lock_guard lock(mu_);
    if (udpCh_.size() < udpCapacity) {
      udpCh_.push_back(std::move(packet));
      udpReady_.notify_one();
      return;
    }
  }
  packet.Drop();
  cfg_.logger->Warnf("TunDispath.udpCh is full and now discarded");
}

void TunDispath::process() {
  for (int i = 0; i < workerNum; ++i) {
    std::thread([this] {
      for (;;) {
        std::unique_lock lock(mu_);
        udpReady_.wait(lock, [this] { return !udpCh_.empty(); });
        udpCh_.pop_front();  // discarded: the tunnel carries no UDP
      }
    }).detach();
  }
  for (;;) {
    std::shared_ptr<stack::TcpConn> conn;
    {
      std::unique_lock lock(mu_);
      tcpReady_.wait(lock, [this] { return !tcpCh_.empty(); });
      conn = std::move(tcpCh_.front());
      tcpCh_.pop_front();
    }
    auto strand = cfg_.runtime->NewStrand();
    conn->Bind(strand);
    asio::co_spawn(strand, tcphandler_.Handle(std::move(conn)), asio::detached);
  }
}

}  // namespace tun2socks

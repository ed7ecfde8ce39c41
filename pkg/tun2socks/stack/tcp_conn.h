#pragma once
// A captured TCP connection terminated in lwIP, seen as a util::Conn. lwIP calls in on its own
// thread; readers and writers wait on timers of the connection's strand, which lwIP's callbacks
// wake by posting to it.
#include <asio/steady_timer.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "pkg/util/conn.h"

struct tcp_pcb;

namespace stack {

// The four-tuple of a captured connection: local is the destination the application wanted,
// remote is the application.
struct EndpointID {
  asio::ip::tcp::endpoint Local, Remote;
};

class TcpConn final : public util::Conn, public std::enable_shared_from_this<TcpConn> {
 public:
  // Takes over `pcb` (the core lock is held by the caller).
  static std::shared_ptr<TcpConn> Adopt(tcp_pcb* pcb, EndpointID id);
  ~TcpConn() override;

  const EndpointID& ID() const { return id_; }
  // Binds the connection to the strand its reads and writes run on; call before the first of them.
  void Bind(asio::any_io_executor executor);

  asio::awaitable<util::IoResult> Read(std::span<uint8_t> buf) override;
  asio::awaitable<util::IoResult> Write(std::span<uint8_t> buf) override;
  void Close() override;
  // Sends a FIN: the application reads end of stream while what it still sends arrives.
  void CloseWrite() override;
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return id_.Local; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return id_.Remote; }
  void SetReadDeadline(util::Deadline deadline) override;

 private:
  struct State;
  explicit TcpConn(EndpointID id);
  void wake();

  EndpointID id_;
  std::shared_ptr<State> state_;
  std::unique_ptr<asio::steady_timer> readTimer_, writeTimer_;
  util::Deadline deadline_;
};

}  // namespace stack

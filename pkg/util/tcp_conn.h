#pragma once
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <memory>

#include "pkg/util/conn.h"

namespace util {

// A TCP connection. All calls on one connection must come from its executor (the session's loop);
// the two directions of a session may read and write it concurrently.
class TcpConn final : public Conn, public std::enable_shared_from_this<TcpConn> {
 public:
  explicit TcpConn(asio::ip::tcp::socket socket);
  ~TcpConn() override;

  // Reads at once when bytes are waiting; otherwise waits for them.
  asio::awaitable<IoResult> Read(std::span<uint8_t> buf) override;
  asio::awaitable<Error> WaitReadable() override;
  // Writes what the socket takes at once, then waits for room for the rest.
  asio::awaitable<IoResult> Write(std::span<uint8_t> buf) override;
  void Close() override;
  void Abort() override;
  void CloseWrite() override;
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return local_; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return remote_; }
  // The client a load balancer speaks for on this connection, which then stands for the peer.
  void SetRemoteAddr(asio::ip::tcp::endpoint client) { remote_ = client; }
  void SetReadDeadline(Deadline deadline) override;

  asio::ip::tcp::socket& Socket() { return socket_; }

 private:
  Error opError(const char* op, const Error& cause) const;
  Error opError(const char* op, const std::error_code& ec) const;
  void armReadTimer();
  // Ends a read-side wait: "" when none of its errors applies.
  Error readEnd(const std::error_code& ec) const;
  // Waits for readability under the read deadline.
  asio::awaitable<std::error_code> waitReadable();

  asio::ip::tcp::socket socket_;
  std::optional<asio::ip::tcp::endpoint> local_, remote_;
  asio::steady_timer readTimer_;
  asio::cancellation_signal readCancel_;
  Deadline deadline_;
  uint64_t timerGeneration_ = 0;
  bool reading_ = false;
  bool readTimedOut_ = false;
  bool closed_ = false;
};

// Text of a system error as the rest of the client prints it ("connection refused").
std::string SystemErrorText(const std::error_code& ec);

}  // namespace util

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
  // Addresses the caller already knows (the peer from accept, the endpoint dialled) are taken as given; the others
  // are asked of the socket.
  explicit TcpConn(asio::ip::tcp::socket socket, std::optional<asio::ip::tcp::endpoint> local = std::nullopt,
                   std::optional<asio::ip::tcp::endpoint> remote = std::nullopt);
  ~TcpConn() override;

  // Reads at once when bytes are waiting; otherwise waits for them. A small read (a handshake's field) takes
  // what the socket holds, up to kReadAhead bytes, and later reads are served from it first: a handshake read
  // field by field costs one system call per arrival instead of one per field.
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
  // Arms the timer that ends a wait at the read deadline (or stops it when there is none).
  void armReadTimer();
  // Ends a read-side wait: "" when none of its errors applies.
  Error readEnd(const std::error_code& ec) const;
  // Waits for readability under the read deadline.
  asio::awaitable<std::error_code> waitReadable();
  // Copies what was read ahead into buf; the buffer goes when it is empty, so a waiting session holds none.
  size_t takeAhead(std::span<uint8_t> buf);

  static constexpr size_t kReadAhead = 1024;

  asio::ip::tcp::socket socket_;
  std::optional<asio::ip::tcp::endpoint> local_, remote_;
  asio::steady_timer readTimer_;
  asio::cancellation_signal readCancel_;
  Deadline deadline_;
  uint64_t timerGeneration_ = 0;
  bool reading_ = false;
  bool readTimedOut_ = false;
  bool closed_ = false;
  bool lastReadFilled_ = true;        // the last read from the socket filled its buffer (or none was made yet)
  std::unique_ptr<uint8_t[]> ahead_;  // bytes read ahead, [aheadBegin_, aheadEnd_) not yet taken
  size_t aheadBegin_ = 0, aheadEnd_ = 0;
};

// Text of a system error as the rest of the client prints it ("connection refused").
std::string SystemErrorText(const std::error_code& ec);

}  // namespace util

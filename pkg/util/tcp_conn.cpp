#include "pkg/util/tcp_conn.h"

#include <algorithm>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/use_awaitable.hpp>
#include <cctype>
#include <cstring>
#include "pkg/util/asio_compat.h"

namespace util {

const Error ErrEOF = Error::New("EOF");
const Error ErrClosed = Error::New("use of closed network connection");
const Error ErrDeadlineExceeded = Error::New("i/o timeout");
const Error ErrUnexpectedEOF = Error::New("unexpected EOF");

std::string FormatEndpoint(const asio::ip::tcp::endpoint& ep) {
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
  std::string host = addr.to_string();
  if (addr.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

asio::awaitable<IoResult> ReadFull(Conn& conn, std::span<uint8_t> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    IoResult r = co_await conn.Read(buf.subspan(got));
    got += r.n;
    if (r.err) {
      if (got >= buf.size()) break;
      if (r.err.Is(ErrEOF) && got > 0) co_return IoResult{got, ErrUnexpectedEOF};
      co_return IoResult{got, r.err};
    }
  }
  co_return IoResult{got, {}};
}

TcpConn::TcpConn(asio::ip::tcp::socket socket, std::optional<asio::ip::tcp::endpoint> local,
                 std::optional<asio::ip::tcp::endpoint> remote)
    : socket_(std::move(socket)), local_(local), remote_(remote), readTimer_(socket_.get_executor()) {
  std::error_code ec;
  if (!local_) {
    auto l = socket_.local_endpoint(ec);
    if (!ec) local_ = l;
  }
  if (!remote_) {
    auto r = socket_.remote_endpoint(ec);
    if (!ec) remote_ = r;
  }
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  socket_.non_blocking(true, ec);
}

TcpConn::~TcpConn() { Close(); }

Error TcpConn::opError(const char* op, const Error& cause) const {
  std::string text = std::string(op) + " tcp ";
  if (local_) text += FormatEndpoint(*local_);
  if (remote_) text += "->" + FormatEndpoint(*remote_);
  return Error::Wrap(cause, "%s: ", text.c_str());
}

Error TcpConn::opError(const char* op, const std::error_code& ec) const {
  return opError(op, Error::New(SystemErrorText(ec)));
}

void TcpConn::armReadTimer() {
  ++timerGeneration_;
  if (!deadline_) {
    readTimer_.cancel();
    return;
  }
  readTimer_.expires_at(*deadline_);
  // The expiry may already be queued when the read completes and the connection is dropped.
  readTimer_.async_wait([weak = weak_from_this(), generation = timerGeneration_](std::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || generation != self->timerGeneration_ || !self->reading_) return;
    self->readTimedOut_ = true;
    self->readCancel_.emit(asio::cancellation_type::terminal);
  });
}

void TcpConn::SetReadDeadline(Deadline deadline) {
  if (deadline == deadline_) return;
  deadline_ = deadline;
  armReadTimer();
}

Error TcpConn::readEnd(const std::error_code& ec) const {
  if (closed_) return opError("read", ErrClosed);
  if (ec == asio::error::eof) return ErrEOF;
  if (ec == asio::error::operation_aborted && readTimedOut_) return opError("read", ErrDeadlineExceeded);
  return opError("read", ec);
}

asio::awaitable<std::error_code> TcpConn::waitReadable() {
  // The deadline's timer stays armed between waits (callers check a passed deadline before they wait): arming it
  // for every wait would reprogram the loop's timer twice per wait.
  reading_ = true;
  readTimedOut_ = false;
  auto [ec] = co_await socket_.async_wait(
      asio::socket_base::wait_read,
      asio::bind_cancellation_slot(readCancel_.slot(), asio::as_tuple(asio::use_awaitable)));
  reading_ = false;
  readCancel_.slot().clear();
  co_return ec;
}

asio::awaitable<Error> TcpConn::WaitReadable() {
  if (closed_) co_return opError("read", ErrClosed);
  if (deadline_ && Clock::now() >= *deadline_) co_return opError("read", ErrDeadlineExceeded);
  if (aheadBegin_ < aheadEnd_) co_return Error();
  std::error_code ec;
  // Only a read that filled its buffer suggests more is waiting, worth a question to the socket. Otherwise the
  // wait finds bytes already there itself (every wait re-arms the descriptor), without the extra system call.
  if (lastReadFilled_ && (socket_.available(ec) > 0 || ec)) co_return Error();  // the read reports what is there
  ec = co_await waitReadable();
  co_return ec ? readEnd(ec) : Error();
}

size_t TcpConn::takeAhead(std::span<uint8_t> buf) {
  const size_t n = std::min(buf.size(), aheadEnd_ - aheadBegin_);
  std::memcpy(buf.data(), ahead_.get() + aheadBegin_, n);
  aheadBegin_ += n;
  if (aheadBegin_ == aheadEnd_) {
    ahead_.reset();
    aheadBegin_ = aheadEnd_ = 0;
  }
  return n;
}

asio::awaitable<IoResult> TcpConn::Read(std::span<uint8_t> buf) {
  if (buf.empty()) co_return IoResult{};
  for (;;) {
    if (closed_) co_return IoResult{0, opError("read", ErrClosed)};
    if (deadline_ && Clock::now() >= *deadline_) co_return IoResult{0, opError("read", ErrDeadlineExceeded)};
    if (aheadBegin_ < aheadEnd_) co_return IoResult{takeAhead(buf), {}};
    // A direct read: the socket is non-blocking, so bytes waiting cost no trip through the loop.
    std::error_code ec;
    size_t n = 0;
    if (buf.size() < kReadAhead) {
      if (!ahead_) ahead_ = std::make_unique<uint8_t[]>(kReadAhead);
      n = socket_.read_some(asio::buffer(ahead_.get(), kReadAhead), ec);
      if (!ec) {
        lastReadFilled_ = n == kReadAhead;
        aheadEnd_ = n;
        co_return IoResult{takeAhead(buf), {}};
      }
      ahead_.reset();
    } else {
      n = socket_.read_some(asio::buffer(buf.data(), buf.size()), ec);
      if (!ec) {
        lastReadFilled_ = n == buf.size();
        co_return IoResult{n, {}};
      }
    }
    if (ec != asio::error::would_block && ec != asio::error::try_again) co_return IoResult{0, readEnd(ec)};
    if (ec = co_await waitReadable(); ec) co_return IoResult{0, readEnd(ec)};
  }
}

asio::awaitable<IoResult> TcpConn::Write(std::span<uint8_t> buf) {
  size_t sent = 0;
  while (sent < buf.size()) {
    if (closed_) co_return IoResult{sent, opError("write", ErrClosed)};
    std::error_code ec;
    sent += socket_.write_some(asio::buffer(buf.data() + sent, buf.size() - sent), ec);
    if (!ec) continue;
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
      co_return IoResult{sent, opError("write", ec)};
    }
    auto [waited] = co_await socket_.async_wait(asio::socket_base::wait_write, asio::as_tuple(asio::use_awaitable));
    if (closed_) co_return IoResult{sent, opError("write", ErrClosed)};
    if (waited) co_return IoResult{sent, opError("write", waited)};
  }
  co_return IoResult{sent, {}};
}

void TcpConn::CloseWrite() {
  std::error_code ec;
  if (!closed_) socket_.shutdown(asio::socket_base::shutdown_send, ec);
}

void TcpConn::Abort() {
  std::error_code ec;
  if (!closed_) socket_.set_option(asio::socket_base::linger(true, 0), ec);
  Close();
}

void TcpConn::Close() {
  if (closed_) return;
  closed_ = true;
  std::error_code ec;
  readTimer_.cancel();
  socket_.close(ec);
}

}  // namespace util

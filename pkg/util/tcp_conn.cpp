#include "pkg/util/tcp_conn.h"

#include <asio/bind_cancellation_slot.hpp>
#include "pkg/util/asio_compat.h"
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cctype>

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

std::string SystemErrorText(const std::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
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

TcpConn::TcpConn(asio::ip::tcp::socket socket)
    : socket_(std::move(socket)), readTimer_(socket_.get_executor()) {
  std::error_code ec;
  auto l = socket_.local_endpoint(ec);
  if (!ec) local_ = l;
  auto r = socket_.remote_endpoint(ec);
  if (!ec) remote_ = r;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

TcpConn::~TcpConn() { Close(); }

Error TcpConn::opError(const char* op, const Error& cause) const {
  std::string text = std::string(op) + " tcp ";
  if (local_) text += FormatEndpoint(*local_);
  if (remote_) text += "->" + FormatEndpoint(*remote_);
  return Error::WrapText(cause, text + ": " + cause.Text());
}

Error TcpConn::opError(const char* op, const std::error_code& ec) const {
  return opError(op, Error::New(SystemErrorText(ec)));
}

void TcpConn::armReadTimer() {
  ++timerGeneration_;
  if (!deadline_ || !reading_) {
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
  deadline_ = deadline;
  if (reading_) armReadTimer();
}

asio::awaitable<IoResult> TcpConn::Read(std::span<uint8_t> buf) {
  if (closed_) co_return IoResult{0, opError("read", ErrClosed)};
  if (deadline_ && Clock::now() >= *deadline_) co_return IoResult{0, opError("read", ErrDeadlineExceeded)};
  reading_ = true;
  readTimedOut_ = false;
  armReadTimer();
  auto [ec, n] = co_await socket_.async_read_some(
      asio::buffer(buf.data(), buf.size()),
      asio::bind_cancellation_slot(readCancel_.slot(), asio::as_tuple(asio::use_awaitable)));
  reading_ = false;
  ++timerGeneration_;
  readTimer_.cancel();
  readCancel_.slot().clear();
  if (!ec) co_return IoResult{n, {}};
  if (closed_) co_return IoResult{n, opError("read", ErrClosed)};
  if (ec == asio::error::eof) co_return IoResult{n, ErrEOF};
  if (ec == asio::error::operation_aborted && readTimedOut_) co_return IoResult{n, opError("read", ErrDeadlineExceeded)};
  co_return IoResult{n, opError("read", ec)};
}

asio::awaitable<IoResult> TcpConn::Write(std::span<uint8_t> buf) {
  if (closed_) co_return IoResult{0, opError("write", ErrClosed)};
  auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(buf.data(), buf.size()),
                                            asio::as_tuple(asio::use_awaitable));
  if (!ec) co_return IoResult{n, {}};
  if (closed_) co_return IoResult{n, opError("write", ErrClosed)};
  co_return IoResult{n, opError("write", ec)};
}

void TcpConn::Close() {
  if (closed_) return;
  closed_ = true;
  std::error_code ec;
  readTimer_.cancel();
  socket_.close(ec);
}

}  // namespace util

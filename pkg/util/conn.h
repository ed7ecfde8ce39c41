#pragma once
// The byte-stream connection every tunnel layer talks through, with read deadlines that end only a
// pending read (the other direction keeps going), and the network error sentinels the relay
// recognises.
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pkg/util/error.h"

namespace util {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;  // empty: no deadline

// End of stream.
extern const Error ErrEOF;
// Operation on a connection this process has closed.
extern const Error ErrClosed;
// A read deadline passed while the read waited.
extern const Error ErrDeadlineExceeded;
// Fewer bytes than asked arrived before end of stream.
extern const Error ErrUnexpectedEOF;

struct IoResult {
  size_t n = 0;
  Error err;
};

// host:port, with IPv6 hosts in square brackets.
std::string FormatEndpoint(const asio::ip::tcp::endpoint& ep);

class Conn {
 public:
  virtual ~Conn() = default;
  // One read: returns as soon as any bytes are there; end of stream is ErrEOF with n == 0.
  virtual asio::awaitable<IoResult> Read(std::span<uint8_t> buf) = 0;
  // Waits until a Read would find bytes (or end of stream, or an error) without waiting, under the
  // same deadline as reads. Lets a caller hold no buffer while it waits; the default says "read now".
  virtual asio::awaitable<Error> WaitReadable() { co_return Error(); }
  // Writes all of buf or fails. The buffer's contents may be changed by the call (ciphers
  // encipher in place).
  virtual asio::awaitable<IoResult> Write(std::span<uint8_t> buf) = 0;
  virtual void Close() = 0;
  // Ends the sending side only (TCP's half-close): the peer reads end of stream after the bytes
  // written so far, and reads on this connection go on. A connection without one does nothing.
  virtual void CloseWrite() {}
  // Closes so that the peer learns the stream broke rather than ended (a TCP reset); for
  // connections without such a signal, the same as Close.
  virtual void Abort() { Close(); }
  virtual std::optional<asio::ip::tcp::endpoint> LocalAddr() const = 0;
  virtual std::optional<asio::ip::tcp::endpoint> RemoteAddr() const = 0;
  // Applies to the pending read and to later ones until changed; an empty value removes it.
  virtual void SetReadDeadline(Deadline deadline) = 0;
};

// Reads exactly buf.size() bytes, repeating short reads. A stream that ends part-way gives
// ErrUnexpectedEOF; one that ends before any byte gives ErrEOF.
asio::awaitable<IoResult> ReadFull(Conn& conn, std::span<uint8_t> buf);

// Deadline `d` from now.
inline Deadline After(Clock::duration d) { return Clock::now() + d; }

}  // namespace util

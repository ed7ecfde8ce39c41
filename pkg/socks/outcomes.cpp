#include "pkg/socks/outcomes.h"

#include "pkg/util/conn.h"

namespace socks {

HandshakeFailure ClassifyHandshakeError(const util::Error& err) {
  if (err.Is(util::ErrDeadlineExceeded)) return HandshakeFailure::Timeout;
  // A reset carries only the system's text, no sentinel of its own.
  if (err.Is(util::ErrEOF) || err.Is(util::ErrUnexpectedEOF) || err.Is(util::ErrClosed) ||
      err.Text().find("connection reset by peer") != std::string::npos)
    return HandshakeFailure::Closed;
  return HandshakeFailure::Malformed;
}

}  // namespace socks

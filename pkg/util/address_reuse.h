#pragma once
// How a listener holds its address: restartable at once while old connections linger (POSIX's
// SO_REUSEADDR), and never shared with another listener (on Windows SO_REUSEADDR would let a second
// program bind the same port and take connections; SO_EXCLUSIVEADDRUSE forbids it).
#include <asio/ip/tcp.hpp>

namespace util {

// Call between open and bind. A failure leaves the system's default, which still works.
void KeepListenAddressOurs(asio::ip::tcp::acceptor& acceptor);

}  // namespace util

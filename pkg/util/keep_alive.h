#pragma once
// TCP keep-alive with explicit probe timing, so a peer that vanished without a reset is noticed.
#include <asio/ip/tcp.hpp>

namespace util {

// First probe after 60 s of silence, then one every 10 s; 6 unanswered probes end the connection,
// so a vanished peer is noticed within about two minutes.
inline constexpr int kKeepAliveIdleSeconds = 60;
inline constexpr int kKeepAliveIntervalSeconds = 10;
inline constexpr int kKeepAliveProbes = 6;

// Turns keep-alive on with the timing above. A socket that refuses it still works, so failures
// are ignored.
void EnableKeepAlive(asio::ip::tcp::socket& socket);
// The same on a listening socket: the connections it accepts inherit the options, which spares four system calls
// per accepted connection.
void EnableKeepAlive(asio::ip::tcp::acceptor& listener);

}  // namespace util

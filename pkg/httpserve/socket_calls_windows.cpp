#include "pkg/httpserve/socket_calls.h"

#include <winsock2.h>

namespace httpserve::sockets {

bool WaitReady(socket_t sock, bool write, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    WSAPOLLFD p{sock, static_cast<SHORT>(write ? POLLOUT : POLLIN), 0};
    int ready = ::WSAPoll(&p, 1, static_cast<INT>(left));
    if (ready > 0) return true;
    if (ready == 0 || WSAGetLastError() != WSAEINTR) return false;
  }
}

// Winsock raises no signal on a closed peer. A send that must not block is preceded by a zero-time
// wait: a socket cannot be made non-blocking for one call only.
ssize_t Send(socket_t sock, const char* data, size_t size, bool dontWait) {
  if (dontWait && !WaitReady(sock, true, std::chrono::milliseconds(1))) return -1;
  return ::send(sock, data, static_cast<int>(size), 0);
}

// SO_REUSEADDR on Windows would let another program bind the same port and take our connections.
void KeepAddressOurs(socket_t sock) {
  BOOL yes = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void ListenWithFullBacklog(socket_t sock) { ::listen(sock, SOMAXCONN); }

socket_t Duplicate(socket_t sock) {
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(sock, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, WSA_FLAG_OVERLAPPED);
}

void ShutdownBoth(socket_t sock) { ::shutdown(sock, SD_BOTH); }
void Close(socket_t sock) { ::closesocket(sock); }

}  // namespace httpserve::sockets

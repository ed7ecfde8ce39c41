/*
 * Waits, sends and closes on raw descriptors through POSIX calls; apart from WaitReady, which
 * loops against a deadline, each function is a single system call.
 */
#include "pkg/httpserve/socket_calls.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace httpserve::sockets {

bool WaitReady(socket_t sock, bool write, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Truncated to whole milliseconds: with under 1 ms left the wait counts as expired, and a zero
    // or negative timeout returns false without polling.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    // An error or hang-up also makes poll return 1; the caller's next recv or send then reports
    // it.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

ssize_t Send(socket_t sock, const char* data, size_t size, bool dontWait) {
  return ::send(sock, data, size, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
}

void KeepAddressOurs(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void ListenWithFullBacklog(socket_t sock) { ::listen(sock, SOMAXCONN); }

socket_t Duplicate(socket_t sock) { return ::dup(sock); }
void ShutdownBoth(socket_t sock) { ::shutdown(sock, SHUT_RDWR); }
void Close(socket_t sock) { ::close(sock); }

}  // namespace httpserve::sockets

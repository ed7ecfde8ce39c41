#pragma once
// The calls on the raw sockets the HTTP library hands us that differ between POSIX and Winsock.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace httpserve::sockets {

// True when `sock` is ready to read (or, with `write`, to write) within `timeout`; an interrupted
// wait is resumed with the time left.
bool WaitReady(socket_t sock, bool write, std::chrono::milliseconds timeout);

// send(2) that never raises SIGPIPE; with `dontWait` it gives up rather than block.
ssize_t Send(socket_t sock, const char* data, size_t size, bool dontWait = false);

// A listening socket is ours alone: on POSIX the address may be taken again while old connections
// linger; on Windows no other socket may bind it too.
void KeepAddressOurs(socket_t sock);

// Listens again with the system's largest backlog (the library asks for 5).
void ListenWithFullBacklog(socket_t sock);

// Another handle on the same socket, so that one thread can shut it down while another closes the
// original; kNoSocket when it cannot be made.
socket_t Duplicate(socket_t sock);
void ShutdownBoth(socket_t sock);
void Close(socket_t sock);

inline constexpr socket_t kNoSocket = INVALID_SOCKET;

}  // namespace httpserve::sockets

#pragma once
// Readiness and stop notices to the service manager (sd_notify(3)). Without NOTIFY_SOCKET, as in
// every run that systemd did not start, each call does nothing.
#include <functional>
#include <memory>

namespace notify {

// Sends READY=1.
void Ready();

// Sends STOPPING=1: the program has begun to stop (a drain that lets open work end, say).
void Stopping();

// Calls `then` once `count` parts have each called the returned function (a listener that has bound
// its address, say); further calls do nothing. With a count of 0 it is called at once.
std::function<void()> After(int count, std::function<void()> then);

// From now on SIGTERM and SIGINT first send STOPPING=1, then end the process by the signal's default
// action, as they did before. Call once, from main. A signal every thread blocks stays with whoever
// waits for it (strell-gateway's drain takes SIGTERM so).
void StoppingOnSignals();

}  // namespace notify

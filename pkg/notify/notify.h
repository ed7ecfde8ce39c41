#pragma once
// Readiness and stop notices to the service manager (sd_notify(3)). Without NOTIFY_SOCKET, as in
// every run that systemd did not start, each call does nothing.
#include <functional>
#include <memory>

namespace notify {

// Sends READY=1.
void Ready();

// Calls `then` once `count` parts have each called the returned function (a listener that has bound
// its address, say); further calls do nothing. With a count of 0 it is called at once.
std::function<void()> After(int count, std::function<void()> then);

// From now on SIGTERM and SIGINT first send STOPPING=1, then end the process by the signal's default
// action, as they did before. Call once, from main.
void StoppingOnSignals();

}  // namespace notify

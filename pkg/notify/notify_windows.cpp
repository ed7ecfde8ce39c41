// Windows has no systemd: a console run tells no one; a service reports itself running through the
// hook its wrapper sets.
#include <atomic>

#include "pkg/notify/notify.h"
#include "pkg/notify/ready_windows.h"

namespace notify {
namespace {
std::atomic<void (*)()> readyHook{nullptr};
}  // namespace

void OnReady(void (*ready)()) { readyHook = ready; }

void Ready() {
  if (auto hook = readyHook.load()) hook();
}

void Stopping() {}

// Console control events keep their default action (ending the process) unless a part holds them.
void StoppingOnSignals() {}

}  // namespace notify

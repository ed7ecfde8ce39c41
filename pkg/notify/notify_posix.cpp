// The notices through systemd's socket (sd_notify).
#include "pkg/notify/notify.h"

#include <fcntl.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <thread>

namespace notify {
namespace {

int stopPipe[2] = {-1, -1};

// Only a write is safe in a signal handler; the thread below does the rest.
void onStopSignal(int signal) {
  unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = write(stopPipe[1], &number, 1);
}

}  // namespace

void Ready() { sd_notify(0, "READY=1"); }

void Stopping() { sd_notify(0, "STOPPING=1"); }

void StoppingOnSignals() {
  if (pipe2(stopPipe, O_CLOEXEC) != 0) return;  // signals keep their default action
  std::thread([] {
    unsigned char number = 0;
    while (read(stopPipe[0], &number, 1) < 0) {
    }
    Stopping();
    signal(number, SIG_DFL);
    raise(number);
  }).detach();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace notify

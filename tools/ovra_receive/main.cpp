// ovra-receive: a casting receiver for Linux that shows what ovra-send and the casting kit cast to it.
#include <glib-unix.h>
#include <gst/gst.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ovra_receive/announcement.h"
#include "tools/ovra_receive/cast_host.h"
#include "tools/ovra_receive/command_line.h"
#include "tools/ovra_send/event_log.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitError = 1;
// Transport abilities announced: heartbeats, and control and media over TCP or UDP with retransmission.
constexpr int kAllTransports = 0x1f;
// How long Ctrl+C waits for the sender to answer the hang-up.
constexpr auto kHangupWait = std::chrono::seconds(1);

// Six random digits, each drawn without bias.
std::string RandomPin() {
  std::string pin;
  while (pin.size() < 6) {
    unsigned char byte = 0;
    // A failed read is simply tried again, so this returns only with all six digits.
    if (getrandom(&byte, 1, 0) != 1) continue;
    // The bytes 0 to 249 hold each last digit exactly 25 times. 250 to 255 would favour 0 to 5 and
    // are drawn again; 137 gives '7'.
    if (byte < 250) pin += static_cast<char>('0' + byte % 10);
  }
  return pin;
}

std::string HostName() {
  char host[64] = {};
  // The last byte stays zero, so the text is terminated even if the name was cut.
  gethostname(host, sizeof host - 1);
  return host;
}

// Shared by the signal handlers and the poll. A deadline still at the clock's epoch means that no
// signal has come yet.
struct Shutdown {
  GMainLoop* loop;
  ovra_receive::CastHost* host;
  std::chrono::steady_clock::time_point deadline{};
};

gboolean OnShutdownPoll(gpointer data) {
  auto* shutdown = static_cast<Shutdown*>(data);
  if (!shutdown->host->HangupDone() && std::chrono::steady_clock::now() < shutdown->deadline) return G_SOURCE_CONTINUE;
  g_main_loop_quit(shutdown->loop);
  return G_SOURCE_REMOVE;
}

// GLib calls this from the main loop, not in signal context, so it may print and call the host.
// Further signals are ignored once a deadline is set, and the source is kept because main removes
// it by id.
gboolean OnSignal(gpointer data, const char* name) {
  auto* shutdown = static_cast<Shutdown*>(data);
  if (shutdown->deadline != std::chrono::steady_clock::time_point{}) return G_SOURCE_CONTINUE;
  ovra_send::PrintEvent(std::string("interrupted by ") + name);
  shutdown->host->HangUp();
  shutdown->deadline = std::chrono::steady_clock::now() + kHangupWait;
  // Polls every 20 ms, so an early answer ends the program well before the full second.
  g_timeout_add(20, &OnShutdownPoll, shutdown);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = ovra_receive::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.kind == ovra_receive::CommandLine::Kind::Help) {
    std::fputs(ovra_receive::kUsage, stdout);
    return kExitClean;
  }
  if (line.kind == ovra_receive::CommandLine::Kind::Invalid) {
    std::fprintf(stderr, "ovra-receive: %s\nTry 'ovra-receive --help'.\n", line.error.c_str());
    return kExitError;
  }
  ovra_receive::Options options = line.options;
  // The prefix takes 16 of the 50 bytes, which leaves 34 for the host name.
  if (options.name.empty()) options.name = ("ovra-receive on " + HostName()).substr(0, 50);
  const std::string pin = options.pin.empty() ? RandomPin() : options.pin;

  gst_init(nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = kExitClean;
  {
    // The inner block destroys the host before the loop is released below.
    ovra_receive::CastHost host(options, pin);
    if (!host.Start()) {
      std::fprintf(stderr, "ovra-receive: %s\n", host.error().c_str());
      status = kExitError;
    } else {
      ovra_send::PrintEvent("listening on port " + std::to_string(options.port) + " (TCP and UDP) as \"" +
                            options.name + "\"");
      ovra_send::PrintEvent("PIN " + pin);
      ovra_receive::Announcement announcement;
      // Announced only once the host has started, so discovery does not list a receiver that
      // failed to open.
      announcement.Start(
          {options.name, ovra_receive::MachineDeviceId(options.port), options.port, kAllTransports, 0, 60});
      Shutdown shutdown{loop, &host};
      const guint sigint = g_unix_signal_add(
          SIGINT, [](gpointer d) { return OnSignal(d, "SIGINT"); }, &shutdown);
      const guint sigterm = g_unix_signal_add(
          SIGTERM, [](gpointer d) { return OnSignal(d, "SIGTERM"); }, &shutdown);
      g_main_loop_run(loop);
      // Both handlers point at the local shutdown, so they are removed before it goes out of
      // scope.
      g_source_remove(sigint);
      g_source_remove(sigterm);
      ovra_send::PrintEvent("stopped");
    }
  }
  g_main_loop_unref(loop);
  return status;
}

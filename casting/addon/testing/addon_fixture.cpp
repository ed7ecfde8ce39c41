// Fixtures for the addon's script tests, which run in a real node:
//
//   addon_fixture receiver [--port N]   a fake receiver on 127.0.0.1: prints "port N", then "recv JSON" for each
//                                       message; reads "hangup", "silent TYPE" and "normal TYPE" from standard
//                                       input; ends when its input ends
//   addon_fixture desktop -- CMD...     runs CMD against a private Xvfb and PulseAudio server: one 1920 x 1080
//                                       monitor with room to its right, and two titled windows
//   addon_fixture avahi -- CMD...       runs CMD inside a private avahi network that announces one receiver
//
// The last two end with CMD's exit status (1 when the fixture cannot start, 124 when CMD overruns).
#include <X11/Xlib.h>
#include <json/json.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "casting/testing/avahi_network.h"
#include "casting/testing/child_process.h"
#include "casting/testing/desktop_servers.h"
#include "tools/fake_receiver/fake_receiver.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kCommandLimit = 240s;

int RunCommand(const std::vector<std::string>& command) {
  // The command's output goes where ours goes, so the test runner shows it.
  casting_testing::ChildProcess child(command, "/dev/stderr");
  const int status = child.Wait(kCommandLimit);
  if (status < 0) std::fprintf(stderr, "addon_fixture: %s ran past its limit\n", command[0].c_str());
  return status < 0 ? 124 : status;
}

// Prints the messages received since the last call.
void PrintNew(const fake_receiver::FakeReceiver& receiver, size_t& printed) {
  const auto all = receiver.received();
  Json::FastWriter writer;
  for (; printed < all.size(); ++printed) std::printf("recv %s", writer.write(all[printed].json).c_str());
  std::fflush(stdout);
}

int Receiver(int argc, char** argv) {
  fake_receiver::Options options;
  options.video_sink = true;  // a TCP cast's video has somewhere to go, unless --no-video
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) options.port = std::atoi(argv[++i]);
    if (arg == "--no-video") options.video_sink = false;
  }
  fake_receiver::FakeReceiver receiver(options);
  std::printf("port %d\n", receiver.port());
  std::fflush(stdout);
  size_t printed = 0;
  std::string pending;
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 20);
    PrintNew(receiver, printed);
    if (ready <= 0) continue;
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n <= 0) return 0;
    pending.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string command = pending.substr(0, end);
      if (command == "hangup") {
        receiver.sendHangup(900, receiver.sessionToken(), receiver.options().session);
      } else if (command.rfind("silent ", 0) == 0) {
        receiver.setAnswer(command.substr(7), fake_receiver::Answer::Silent);
      } else if (command.rfind("normal ", 0) == 0) {
        receiver.setAnswer(command.substr(7), fake_receiver::Answer::Normal);
      }
    }
  }
}

int Desktop(const std::vector<std::string>& command) {
  // One 1920 x 1080 monitor on a framebuffer twice as wide, which the virtual monitor can grow into.
  casting_testing::DesktopServers desktop(3840, 1080);
  if (!desktop.error().empty() || !desktop.xvfb().SetMonitors({{"PRIMARY-LEFT", 0, 0, 1920, 1080, true}}) ||
      !desktop.xvfb().SetScreenSize(1920, 1080)) {
    std::fprintf(stderr, "addon_fixture: %s%s\n", desktop.error().c_str(), desktop.xvfb().error().c_str());
    return 1;
  }
  // The windows live as long as this connection.
  Display* client = XOpenDisplay(desktop.xvfb().display().c_str());
  if (client == nullptr) return 1;
  for (const char* title : {"addon-window-one", "addon-window-two"}) {
    const Window window = XCreateSimpleWindow(client, DefaultRootWindow(client), 10, 10, 320, 200, 0, 0, 0);
    XStoreName(client, window, title);
    XMapWindow(client, window);
  }
  XSync(client, False);
  const int status = RunCommand(command);
  XCloseDisplay(client);
  return status;
}

int Avahi(const std::vector<std::string>& command) {
  casting_testing::AvahiNetwork network;
  if (!network.error().empty() ||
      !network.Announce({{"Lounge-ABCDEF012345", "rx1.local", "10.77.0.1",
                          {"device_id=ABCDEF012345", "ft=17", "max_resolution=2160", "max_framerate=30"}}})) {
    std::fprintf(stderr, "addon_fixture: %s\n", network.error().c_str());
    return 1;
  }
  int status = 1;
  // Started from a thread inside the namespace, the command lives there too and reaches no real network.
  if (!network.RunInNamespace([&] { status = RunCommand(command); })) {
    std::fprintf(stderr, "addon_fixture: %s\n", network.error().c_str());
    return 1;
  }
  return status;
}

int Usage() {
  std::fprintf(stderr, "usage: addon_fixture receiver [--port N] | desktop -- CMD... | avahi -- CMD...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "receiver") return Receiver(argc - 2, argv + 2);
  if (argc < 4 || std::string(argv[2]) != "--") return Usage();
  const std::vector<std::string> command(argv + 3, argv + argc);
  if (mode == "desktop") return Desktop(command);
  if (mode == "avahi") return Avahi(command);
  return Usage();
}

// The daemons run as children of the test and are stopped by pid; the namespace and the files go too.
#include "casting/testing/avahi_network.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace casting_testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

std::string UniqueNamespace() {
  static std::atomic<int> counter{0};
  return "avahi" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace

AvahiNetwork::AvahiNetwork() {
  char pattern[] = "/tmp/avahi-network.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = pattern;
  namespace_ = UniqueNamespace();
  if (!Start()) {
    publishers_.clear();
    daemon_.reset();
    bus_.reset();
  }
}

AvahiNetwork::~AvahiNetwork() {
  publishers_.clear();
  daemon_.reset();
  bus_.reset();
  if (!busPath_.empty()) unlink(busPath_.c_str());
  if (!namespace_.empty()) RunCommand({"ip", "netns", "del", namespace_});
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string AvahiNetwork::WriteFile(const std::string& name, const std::string& text) {
  const std::string path = dir_ + "/" + name;
  std::ofstream(path) << text;
  return path;
}

bool AvahiNetwork::Start() {
  if (!RunCommand({"ip", "netns", "add", namespace_}) ||
      !RunCommand({"ip", "-n", namespace_, "link", "set", "lo", "up"})) {
    error_ = "cannot make network namespace " + namespace_;
    return false;
  }
  // libdbus reads DBUS_SYSTEM_BUS_ADDRESS once per process, so every network of this process puts its bus
  // at the same path.
  busPath_ = "/tmp/avahi-network-bus." + std::to_string(getpid());
  busAddress_ = "unix:path=" + busPath_;
  const std::string busConfig = WriteFile("bus.conf",
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>system</type><listen>" + busAddress_ + "</listen><auth>EXTERNAL</auth>\n"
      "<limit name=\"max_connections_per_user\">2048</limit><limit name=\"max_completed_connections\">2048</limit>\n"
      "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
      "<allow receive_sender=\"*\"/></policy></busconfig>\n");
  const std::string avahiConfig = WriteFile("avahi.conf",
      "[server]\nhost-name=sender\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
      "[wide-area]\nenable-wide-area=no\n"
      "[publish]\npublish-workstation=no\npublish-hinfo=no\n");
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + busConfig, "--nofork", "--print-address"},
      dir_ + "/bus.log");
  if (!bus_->WaitForOutput("unix:path=", kStartLimit)) {
    error_ = "dbus-daemon did not start: " + bus_->output();
    return false;
  }
  // Clients of this process and the publishers started below find the daemon through this bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
  setenv("AVAHI_COMPAT_NOWARN", "1", 1);
  // A mount namespace of its own with a fresh /run: the daemon's pid file and socket stay private, and
  // nothing is left behind on the host's /run.
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"ip", "netns", "exec", namespace_, "unshare", "-m", "sh", "-c",
                               "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && exec avahi-daemon -f " +
                                   avahiConfig + " --no-drop-root --no-chroot --no-rlimits"},
      dir_ + "/avahi.log");
  if (!daemon_->WaitForOutput("Server startup complete", kStartLimit)) {
    error_ = "avahi-daemon did not start: " + daemon_->output();
    return false;
  }
  return true;
}

bool AvahiNetwork::Announce(const std::vector<AnnouncedService>& services, std::chrono::milliseconds limit) {
  std::vector<std::pair<ChildProcess*, std::string>> waits;  // publisher, name it establishes
  for (const AnnouncedService& service : services) {
    const std::string log = dir_ + "/publish" + std::to_string(publishers_.size()) + ".log";
    if (!service.address.empty()) {
      if (!RunCommand({"ip", "-n", namespace_, "addr", "add", service.address + "/32", "dev", "lo"})) {
        error_ = "cannot add " + service.address;
        return false;
      }
      publishers_.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{"avahi-publish", "-a", "-R", service.host, service.address}, log + "a"));
      waits.emplace_back(publishers_.back().get(), service.host);
    }
    std::vector<std::string> argv{"avahi-publish", "-s", "-H", service.host, service.instance, "_ovra2._tcp", "8188"};
    argv.insert(argv.end(), service.txt.begin(), service.txt.end());
    publishers_.push_back(std::make_unique<ChildProcess>(argv, log));
    waits.emplace_back(publishers_.back().get(), service.instance);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (auto& [publisher, name] : waits) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!publisher->WaitForOutput("Established under name", std::max(left, std::chrono::milliseconds(1)))) {
      error_ = "not established: " + name + ": " + publisher->output();
      return false;
    }
  }
  return true;
}

bool AvahiNetwork::RunInNamespace(const std::function<void()>& body) {
  bool joined = false;
  std::thread runner([&] {
    const int fd = open(("/run/netns/" + namespace_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    joined = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (joined) body();
  });
  runner.join();
  if (!joined) error_ = "cannot join namespace " + namespace_;
  return joined;
}

}  // namespace casting_testing

// ThreadSanitizer in the programs that talk to this network: libdbus (under Avahi's compatibility library)
// takes its connection and bus locks in either order by design of its own; the report names only its frames.
// Two threads with DNS-SD clients of their own (the casting host's responder check and a discovery) meet only
// in libdbus's process-wide state, which it guards itself without instrumentation: a lock it made on one
// thread and takes on the other is reported with nothing but its frames and the callers' as a race.
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libdbus-1.so.3\nrace:libdbus-1.so.3\n"; }

// A private DNS-SD network for one test: a network namespace with only lo, a private D-Bus system bus and
// an avahi-daemon inside the namespace, and receivers published into it with avahi-publish.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "casting/testing/child_process.h"

namespace casting_testing {

struct AnnouncedService {
  std::string instance;          // at most 63 bytes (one DNS label)
  std::string host;              // e.g. "rx1.local"; its A record is published unless `address` is empty
  std::string address;           // IPv4 inside the namespace, e.g. "10.77.0.1"
  std::vector<std::string> txt;  // "key=value" entries
};

class AvahiNetwork {
 public:
  // Starts everything and points this process's DNS-SD clients at the private bus (DBUS_SYSTEM_BUS_ADDRESS).
  // On failure error() says why. One network at a time per process: they share the bus's path.
  AvahiNetwork();
  ~AvahiNetwork();
  AvahiNetwork(const AvahiNetwork&) = delete;
  AvahiNetwork& operator=(const AvahiNetwork&) = delete;

  const std::string& error() const { return error_; }
  // The bus address a client must use ("unix:path=...").
  const std::string& busAddress() const { return busAddress_; }

  // Publishes the services and waits until the daemon has established every one; false with error() set
  // otherwise. Services stay published until the network is torn down.
  bool Announce(const std::vector<AnnouncedService>& services,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

  // Runs `body` on a thread of its own that has joined the namespace, and waits for it. The DNS-SD client
  // talks to the daemon only over the bus's unix socket, but a thread in the namespace cannot reach any
  // real network even if it tried. Setting the namespace of one fresh thread leaves the test's other
  // threads where they are; re-executing the test in `ip netns exec` would lose the fixture's state.
  bool RunInNamespace(const std::function<void()>& body);

 private:
  bool Start();
  std::string WriteFile(const std::string& name, const std::string& text);

  std::string error_;
  std::string dir_;
  std::string namespace_;
  std::string busPath_;
  std::string busAddress_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> daemon_;
  std::vector<std::unique_ptr<ChildProcess>> publishers_;
};

}  // namespace casting_testing

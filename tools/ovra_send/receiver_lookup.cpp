#include "tools/ovra_send/receiver_lookup.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/ovra_send/event_log.h"

namespace ovra_send {
namespace {

constexpr long kPassPauseMs = 200;  // between discovery passes

std::mutex foundMutex;
std::vector<OvraReceiverRecord> found;

// Waits up to `millis` for SIGINT or SIGTERM, which the caller blocks; true when one came.
bool Interrupted(long millis) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  const timespec limit{millis / 1000, (millis % 1000) * 1000000};
  return sigtimedwait(&set, nullptr, &limit) > 0;
}

}  // namespace

std::vector<OvraReceiverRecord> ReceiversNamed(const std::vector<OvraReceiverRecord>& receivers,
                                               const std::string& name) {
  std::vector<OvraReceiverRecord> named;
  for (const auto& receiver : receivers) {
    const std::string full = RecordText(receiver.name);
    const size_t type = full.find("._ovra2.");
    if (name == full || (type != std::string::npos && name == full.substr(0, type))) named.push_back(receiver);
  }
  return named;
}

void KeepDiscoveredReceiver(const void* record) {
  OvraReceiverRecord copy;
  std::memcpy(&copy, record, sizeof copy);
  std::lock_guard<std::mutex> lock(foundMutex);
  for (const auto& known : found) {
    if (std::memcmp(&known, &copy, sizeof copy) == 0) return;
  }
  found.push_back(copy);
}

std::vector<OvraReceiverRecord> DiscoveredReceivers() {
  std::lock_guard<std::mutex> lock(foundMutex);
  return found;
}

std::string DiscoveryFailure(int code) {
  return "discovery cannot start (" + std::to_string(code) +
         "): no DNS-SD daemon can be reached (is avahi-daemon running?)";
}

bool ResolveReceiverName(OvraHandle sender, CastCommand& command) {
  if (command.receiverName.empty()) return true;
  const std::string& name = command.receiverName;
  PrintEvent("looking for \"" + name + "\"");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.seconds);
  bool interrupted = false;
  // Each pass lasts until the network has been quiet for a second, so a pass that saw the name saw every
  // receiver answering to it.
  while (std::chrono::steady_clock::now() < deadline && ReceiversNamed(DiscoveredReceivers(), name).empty()) {
    const int started = OvraStartServerDetecting(sender);
    if (started != 0) {
      std::fprintf(stderr, "ovra-send: %s\n", DiscoveryFailure(started).c_str());
      return false;
    }
    if (Interrupted(kPassPauseMs)) {
      interrupted = true;
      break;
    }
  }
  // Browsing must not go on beside the cast.
  OvraStopServerDetecting(sender);

  const std::vector<OvraReceiverRecord> named = ReceiversNamed(DiscoveredReceivers(), name);
  if (interrupted) {
    std::fprintf(stderr, "ovra-send: interrupted while looking for \"%s\"\n", name.c_str());
    return false;
  }
  if (named.empty()) {
    std::fprintf(stderr, "ovra-send: no receiver named \"%s\" answered within %d s\n", name.c_str(),
                 command.seconds);
    return false;
  }
  if (named.size() > 1) {
    std::string addresses;
    for (const auto& r : named) addresses += " " + RecordText(r.ip) + ":" + std::to_string(r.port);
    std::fprintf(stderr, "ovra-send: %zu receivers are named \"%s\" (at%s): give one as IP:PORT\n", named.size(),
                 name.c_str(), addresses.c_str());
    return false;
  }
  command.ip = RecordText(named[0].ip);
  command.port = named[0].port;
  PrintEvent("found \"" + RecordText(named[0].name) + "\" at " + command.ip + ":" + std::to_string(command.port));
  return true;
}

}  // namespace ovra_send

// The discovery pass loop and its three DNS-SD callbacks. Everything, delivery included, runs on the
// thread that called startServerDetecting, inside DNSServiceProcessResult.
#include "casting/discovery/receiver_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "casting/discovery/txt_features.h"
#include "casting/platform/zelog/zelog.h"

#define DISCOVERY_TRACE(level, function, fmt, ...) \
  trace((level), "%s:%d (%s) " fmt, "receiver_discovery.cpp", __LINE__, (function)__VA_OPT__(, ) __VA_ARGS__)

namespace ovra {
namespace {

constexpr const char* kServiceType = "_ovra2._tcp";
constexpr int kTraceWarn = 3;
constexpr int kTraceInfo = 4;
constexpr int kTraceDebug = 5;
// The select timeout plus this margin is the quiet period after the last callback.
constexpr auto kQuietMargin = std::chrono::milliseconds(5);

// Avahi's compatibility library hands the resolved target as "host.local." but answers the address query
// for "host.local": both are keyed without the final dot.
std::string HostKey(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

ReceiverDiscovery::ReceiverDiscovery(Deliver deliver) : deliver_(std::move(deliver)) {
  // Avahi's compatibility library otherwise prints a warning on every use.
  setenv("AVAHI_COMPAT_NOWARN", "1", 0);
}

ReceiverDiscovery::~ReceiverDiscovery() {
  std::lock_guard hold(lock_);
  dropPending();
}

int ReceiverDiscovery::startServerDetecting() {
  std::lock_guard hold(lock_);
  hostNames_.clear();
  ft_.clear();
  maxResolution_.clear();
  maxFramerate_.clear();
  selectTimeout_ = 1;
  DNSServiceRef browse = nullptr;
  const DNSServiceErrorType error =
      DNSServiceBrowse(&browse, 0, kDNSServiceInterfaceIndexAny, kServiceType, nullptr, &OnBrowse, this);
  if (error != kDNSServiceErr_NoError) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::startServerDetecting", "browse failed: %d", error);
    return error;  // the host must learn that nothing can be found, not take it for an empty network
  }
  addPending(error, browse, "browse", true);
  runPasses();
  return 0;
}

int ReceiverDiscovery::stopServerDetecting() {
  DISCOVERY_TRACE(kTraceInfo, "Dravik::stopServerDetecting", "stopServerDetecting now");
  std::lock_guard hold(lock_);
  dropPending();
  return 0;
}

// Waits on every pending operation until no callback has run for the quiet period. The compatibility
// library wakes an operation's socket now and then without a callback, so only callbacks restart the
// quiet period. poll rather than select: a process with many descriptors may hand out ones past FD_SETSIZE.
void ReceiverDiscovery::runPasses() {
  const auto quiet = std::chrono::seconds(selectTimeout_) + kQuietMargin;
  auto lastAnswer = std::chrono::steady_clock::now();
  std::vector<pollfd> sockets;
  while (!pending_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(lastAnswer + quiet - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    sockets.clear();
    for (const Operation& operation : pending_) sockets.push_back({DNSServiceRefSockFD(operation.ref), POLLIN, 0});
    const int ready = poll(sockets.data(), sockets.size(), static_cast<int>(left.count()));
    if (ready <= 0) break;
    // Callbacks append to pending_; the sockets polled are the first sockets.size() operations.
    std::vector<Operation> kept;
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (sockets[i].revents == 0) {
        kept.push_back(pending_[i]);
        continue;
      }
      answered_ = false;
      const DNSServiceErrorType error = DNSServiceProcessResult(pending_[i].ref);
      if (answered_) lastAnswer = std::chrono::steady_clock::now();
      if (error != kDNSServiceErr_NoError) {
        DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::runPasses", "%s ended with %d", pending_[i].what.c_str(),
                        error);
        DNSServiceRefDeallocate(pending_[i].ref);
      } else if (answered_ && !pending_[i].untilQuiet) {
        DNSServiceRefDeallocate(pending_[i].ref);
      } else {
        kept.push_back(pending_[i]);
      }
    }
    kept.insert(kept.end(), pending_.begin() + static_cast<std::ptrdiff_t>(sockets.size()), pending_.end());
    pending_ = std::move(kept);
  }
  for (const Operation& operation : pending_) {
    if (!operation.untilQuiet) {
      DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::runPasses", "%s got no answer", operation.what.c_str());
    }
  }
  dropPending();
}

bool ReceiverDiscovery::addPending(DNSServiceErrorType error, DNSServiceRef ref, std::string what, bool untilQuiet) {
  if (error != kDNSServiceErr_NoError) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::addPending", "%s failed: %d", what.c_str(), error);
    return false;
  }
  pending_.push_back({ref, std::move(what), untilQuiet});
  return true;
}

bool ReceiverDiscovery::hasRoomFor(const std::string& what) const {
  if (pending_.size() < kMaxPendingOperations) return true;
  DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::hasRoomFor", "%s skipped: %zu operations pending", what.c_str(),
                  pending_.size());
  return false;
}

void ReceiverDiscovery::dropPending() {
  for (const Operation& operation : pending_) DNSServiceRefDeallocate(operation.ref);
  pending_.clear();
}

void DNSSD_API ReceiverDiscovery::OnBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                           DNSServiceErrorType error, const char* name, const char* type,
                                           const char* domain, void* context) {
  auto* self = static_cast<ReceiverDiscovery*>(context);
  self->answered_ = true;
  if (error != kDNSServiceErr_NoError || (flags & kDNSServiceFlagsAdd) == 0) return;  // departures are not tracked
  const std::string what = std::string("resolve of ") + name;
  if (!self->hasRoomFor(what)) return;
  DNSServiceRef resolve = nullptr;
  const DNSServiceErrorType started =
      DNSServiceResolve(&resolve, 0, interfaceIndex, name, type, domain, &OnResolve, context);
  self->addPending(started, resolve, what, false);
}

void DNSSD_API ReceiverDiscovery::OnResolve(DNSServiceRef, DNSServiceFlags, uint32_t interfaceIndex,
                                            DNSServiceErrorType error, const char* fullName, const char* hostTarget,
                                            uint16_t, uint16_t txtLength, const unsigned char* txt, void* context) {
  auto* self = static_cast<ReceiverDiscovery*>(context);
  self->answered_ = true;
  if (error != kDNSServiceErr_NoError) return;
  std::vector<std::string> notes;
  const auto features = ParseTxtFeatures(txt, txtLength, notes);
  for (const std::string& note : notes) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::OnResolve", "%s: %s", fullName, note.c_str());
  }
  // Without a usable device_id the service is never reported: no address query is worth starting.
  if (!features) return;
  const std::string what = std::string("address query of ") + hostTarget;
  if (!self->hasRoomFor(what)) return;
  // Avahi's compatibility library has no DNSServiceGetAddrInfo: ask for the host's A record instead.
  DNSServiceRef query = nullptr;
  const DNSServiceErrorType started = DNSServiceQueryRecord(&query, 0, interfaceIndex, hostTarget, kDNSServiceType_A,
                                                            kDNSServiceClass_IN, &OnAddress, context);
  self->addPending(started, query, what, false);
  self->ft_.emplace(features->deviceId, features->ft);
  self->maxResolution_.emplace(features->deviceId, features->maxResolution);
  self->maxFramerate_.emplace(features->deviceId, features->maxFramerate);
  self->setLastName(fullName);
  self->hostNames_.emplace(HostKey(hostTarget), fullName);
}

void ReceiverDiscovery::setLastName(const std::string& fullName) {
  const size_t suffix = 7 + std::strlen(kServiceType);
  size_t length = fullName.size() > suffix ? fullName.size() - suffix : fullName.size();
  if (length > lastName_.size() - 1) length = lastName_.size() - 1;
  lastName_.fill(0);
  std::memcpy(lastName_.data(), fullName.data(), length);
}

void DNSSD_API ReceiverDiscovery::OnAddress(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
                                            const char* hostName, uint16_t type, uint16_t, uint16_t length,
                                            const void* data, uint32_t, void* context) {
  auto* self = static_cast<ReceiverDiscovery*>(context);
  self->answered_ = true;
  if (error != kDNSServiceErr_NoError || type != kDNSServiceType_A || length != 4 || data == nullptr) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::OnAddress", "%s: no IPv4 address (error %d, %u bytes)", hostName,
                    error, length);
    return;
  }
  self->report(hostName, static_cast<const uint8_t*>(data));
}

void ReceiverDiscovery::report(const std::string& hostName, const uint8_t address[4]) {
  const auto host = hostNames_.find(HostKey(hostName));
  if (host == hostNames_.end()) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::report", "%s: no resolved service", hostName.c_str());
    return;
  }
  const std::string& fullName = host->second;
  ReceiverRecord record;
  std::memset(&record, 0, sizeof record);
  inet_ntop(AF_INET, address, record.ip, sizeof record.ip);
  record.port = kReceiverPort;
  // Shown to people: unescaped first, so the cut to the field falls on a character, not in an escape.
  const std::string shownName = UnescapeServiceName(fullName);
  SetRecordName(record, shownName);
  if (!IsValidUtf8(shownName)) {
    DISCOVERY_TRACE(kTraceWarn, "ReceiverDiscovery::report", "%s: name is not valid UTF-8", record.ip);
  }
  record.ft = featureFor(ft_, fullName, 0);
  record.max_resolution = featureFor(maxResolution_, fullName, 0);
  record.max_framerate = featureFor(maxFramerate_, fullName, kDefaultMaxFramerate);
  DISCOVERY_TRACE(kTraceDebug, "ReceiverDiscovery::report", "receiver %s at %s ft:%d max_resolution:%d max_framerate:%d",
                  fullName.c_str(), record.ip, record.ft, record.max_resolution, record.max_framerate);
  deliver_(record);
}

// The value of the first device_id, in key order, that occurs in the service's full name.
template <typename Map>
int32_t ReceiverDiscovery::featureFor(const Map& features, const std::string& fullName, int32_t fallback) const {
  for (const auto& [deviceId, value] : features) {
    if (fullName.find(deviceId) != std::string::npos) return value;
  }
  return fallback;
}

}  // namespace ovra

// Receiver discovery over DNS-SD: browse "_ovra2._tcp", resolve each service, look up its IPv4 address,
// and hand every receiver found to the host as a ReceiverRecord.
#pragma once

#include <dns_sd.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "casting/discovery/receiver_record.h"

namespace ovra {

class ReceiverDiscovery {
 public:
  // Stands for the host's first notification slot; the record lives only during the call.
  using Deliver = std::function<void(const ReceiverRecord&)>;

  explicit ReceiverDiscovery(Deliver deliver);
  ~ReceiverDiscovery();
  ReceiverDiscovery(const ReceiverDiscovery&) = delete;
  ReceiverDiscovery& operator=(const ReceiverDiscovery&) = delete;

  // Runs one discovery on the caller's thread: returns once no answer has come for the quiet period. 0, or the
  // DNS-SD error (non-zero) at once when the browse cannot start, as when no daemon can be reached.
  int startServerDetecting();
  // Waits for a running discovery to end and ends whatever operation is left.
  int stopServerDetecting();

  // The instance part of the last resolved service name (at most 63 characters).
  std::string lastName() const { return lastName_.data(); }

  // Operations alive at once (each holds a daemon connection and a thread in the compatibility library);
  // services found beyond it are skipped with a log line.
  static constexpr size_t kMaxPendingOperations = 256;

 private:
  struct Operation {
    DNSServiceRef ref;
    std::string what;  // for log lines
    bool untilQuiet;   // the browse lives for the whole discovery; the others end with their answer
  };

  static void DNSSD_API OnBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                 DNSServiceErrorType error, const char* name, const char* type,
                                 const char* domain, void* context);
  static void DNSSD_API OnResolve(DNSServiceRef, DNSServiceFlags, uint32_t interfaceIndex, DNSServiceErrorType error,
                                  const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
                                  const unsigned char* txt, void* context);
  static void DNSSD_API OnAddress(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
                                  const char* hostName, uint16_t type, uint16_t, uint16_t length, const void* data,
                                  uint32_t, void* context);

  void runPasses();
  bool addPending(DNSServiceErrorType error, DNSServiceRef ref, std::string what, bool untilQuiet);
  bool hasRoomFor(const std::string& what) const;
  void dropPending();
  void setLastName(const std::string& fullName);
  void report(const std::string& hostName, const uint8_t address[4]);
  template <typename Map>
  int32_t featureFor(const Map& features, const std::string& fullName, int32_t fallback) const;

  Deliver deliver_;
  std::mutex lock_;  // the discovery lock
  std::vector<Operation> pending_;
  std::map<std::string, std::string> hostNames_;  // target host -> full service name; the first insert wins
  std::map<std::string, int32_t> ft_;             // device_id -> value, likewise
  std::map<std::string, int32_t> maxResolution_;
  std::map<std::string, int32_t> maxFramerate_;
  int selectTimeout_ = 1;  // seconds
  std::array<char, 64> lastName_{};
  bool answered_ = false;  // a callback ran in the current DNSServiceProcessResult
};

}  // namespace ovra

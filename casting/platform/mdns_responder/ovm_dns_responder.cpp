// A browse started and ended at once is the cheapest question Avahi's compatibility library answers only
// when the daemon is reachable over D-Bus.
#include "casting/platform/mdns_responder/ovm_dns_responder.h"

#include <dns_sd.h>
#include <stdlib.h>

#include "casting/platform/zelog/zelog.h"

namespace {

void NoBrowseCallback(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*, const char*,
                      const char*, void*) {}

}  // namespace

extern "C" int StartOvBonjourService(void) {
  setenv("AVAHI_COMPAT_NOWARN", "1", 0);
  DNSServiceRef browse = nullptr;
  const DNSServiceErrorType error =
      DNSServiceBrowse(&browse, 0, kDNSServiceInterfaceIndexAny, "_ovra2._tcp", nullptr, &NoBrowseCallback, nullptr);
  if (error != kDNSServiceErr_NoError) {
    trace(2, "%s:%d (%s) no DNS-SD service reachable: %d", "ovm_dns_responder.cpp", __LINE__, "StartOvBonjourService",
          error);
    return error;
  }
  DNSServiceRefDeallocate(browse);
  trace(4, "%s:%d (%s) DNS-SD service reachable (avahi-daemon)", "ovm_dns_responder.cpp", __LINE__,
        "StartOvBonjourService");
  return 0;
}

// The mDNS responder layer: libovmDNSResponder.so, whose one export the casting host calls once on a thread.
#pragma once

#if defined(OVM_DNS_RESPONDER_BUILD)
#define OVM_DNS_RESPONDER_API __attribute__((visibility("default")))
#else
#define OVM_DNS_RESPONDER_API
#endif

extern "C" {
// On Linux the responder is the system's avahi-daemon: checks that a DNS-SD service answers, logs the outcome
// through the trace sink and returns (0 when reachable, else the DNS-SD error). Nothing keeps running.
OVM_DNS_RESPONDER_API int StartOvBonjourService(void);
}

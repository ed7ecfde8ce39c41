#pragma once
// The process's descriptor limit: every session holds two or three sockets, and the usual soft
// limit of 1024 would cap the programs at a few hundred sessions.
namespace util {

// Raises the soft limit on open descriptors to the hard limit. A failure leaves the limit as it
// was, which still works, so there is nothing to report.
void RaiseDescriptorLimit();

}  // namespace util

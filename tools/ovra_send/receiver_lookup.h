// A receiver given to cast by the name discovery shows instead of by address.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ovra_sender.h"
#include "tools/ovra_send/command_line.h"

namespace ovra_send {

// A text field of a receiver record, which need not end with a NUL.
template <size_t N>
std::string RecordText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The receivers named `name`: their whole service name, or its instance part before "._ovra2".
std::vector<OvraReceiverRecord> ReceiversNamed(const std::vector<OvraReceiverRecord>& found, const std::string& name);

// The sender's discovery callback: each receiver is kept once.
void KeepDiscoveredReceiver(const void* record);
// The receivers kept so far, in the order they were first seen.
std::vector<OvraReceiverRecord> DiscoveredReceivers();

// For a receiver given by name: discovers for up to command.seconds (ending at the first pass that sees it),
// stops discovery and fills in its address. False, with the reason on standard error, when discovery cannot
// run, no receiver has that name, several have it, or a signal ends the search.
bool ResolveReceiverName(OvraHandle sender, CastCommand& command);

// Why discovery cannot start, for standard error; `code` is the sender's answer.
std::string DiscoveryFailure(int code);

}  // namespace ovra_send

// A receiver given to cast by the name discovery shows instead of by address.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "ovra_sender.h"
#include "receiver_record.h"

namespace ovra_send {

// The receivers named `name`: their whole service name, or its instance part before "._ovra2".
std::vector<ovra::ReceiverRecord> ReceiversNamed(const std::vector<ovra::ReceiverRecord>& found,
                                                 const std::string& name);

// The sender's discovery callback while a name is looked up: each receiver is kept once.
void KeepDiscoveredReceiver(const void* record);

// For a receiver given by name: discovers for up to command.seconds (ending at the first pass that sees it),
// stops discovery and fills in its address. False, with the reason on standard error, when discovery cannot
// run, no receiver has that name, several have it, or a signal ends the search.
bool ResolveReceiverName(OvraHandle sender, CastCommand& command);

// Why discovery cannot start, for standard error; `code` is the sender's answer.
std::string DiscoveryFailure(int code);

}  // namespace ovra_send

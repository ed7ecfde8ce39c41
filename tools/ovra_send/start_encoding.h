// The encoding a cast starts with, from --size, --fps and --kbps.
#pragma once

#include "ovra_sender.h"
#include "tools/ovra_send/command_line.h"

namespace ovra_send {

// Hands the values given to the sender before the login, so that the capture starts with them (a receiver
// that names its own media settings when it accepts the cast still has the last word). True when none was
// given or the sender took them; else false with the reason on standard error.
bool ApplyStartEncoding(OvraHandle sender, const CastCommand& command);

}  // namespace ovra_send

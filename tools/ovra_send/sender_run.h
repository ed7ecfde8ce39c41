// The two commands over the sender SDK; each answers the process's exit status.
#pragma once

#include "tools/ovra_send/command_line.h"

namespace ovra_send {

inline constexpr int kExitClean = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitRefused = 2;

// Both expect SIGINT and SIGTERM to be blocked in every thread, so that they wait for them.
int RunDiscover(const DiscoverCommand& command);
int RunCast(CastCommand command);  // a copy: a receiver given by name gets its address

}  // namespace ovra_send

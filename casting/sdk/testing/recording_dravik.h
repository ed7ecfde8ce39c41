// Stand-ins linked in place of the host library and the monitor driver: every call is written to one log, so a
// test sees exactly what an SDK function forwarded.
#pragma once

#include <string>
#include <vector>

#include "casting/host/dravik_itf.h"

namespace sdk_testing {

// What each forwarded operation with a result answers, to tell a forwarded result from the SDK's own.
constexpr int kForwardedResult = 7;

// Calls in order, as "name arg arg...", across all stand-in senders and the monitor driver.
std::vector<std::string>& CallLog();
// The stand-in senders alive now, oldest first, by the device name they were created with.
std::vector<std::string> LiveSenders();
// The next createDravik answers null.
void FailNextCreation();

}  // namespace sdk_testing

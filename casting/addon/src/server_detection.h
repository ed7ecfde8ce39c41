// Repeated receiver detection: one background loop that asks the SDK to detect receivers every interval.
#pragma once

#include "casting/addon/src/sdk_binding.h"

namespace addon {

// Starts a loop calling OvraStartServerDetecting at once and then every `intervalMs` milliseconds; a loop
// started before ends, so repeated calls never pile up threads.
void StartDetectionLoop(SdkBinding* sdk, int intervalMs);
// Ends the running loop, if any, within its current SDK call.
void StopDetectionLoop();

}  // namespace addon

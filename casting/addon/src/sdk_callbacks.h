// The addon's entries in the SDK's callback tables: each turns an SDK notification into a script event.
#pragma once

#include "ovra_sender.h"

namespace addon {

const OvraCallbacks* AddonCallbacks();
const OvraReverseCallbacks* AddonReverseCallbacks();

}  // namespace addon

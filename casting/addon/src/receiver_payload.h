// The receiver-detected event: { ip, name, ft, max_resolution } read from the SDK's receiver record.
#pragma once

#include <memory>

#include "casting/addon/src/event_slots.h"

namespace addon {

// Reads the record by its fixed offsets; texts are bounded by their fields, so a name that fills its field
// without a NUL is read whole and no further.
std::unique_ptr<EventPayload> ReceiverPayload(const void* record);

}  // namespace addon

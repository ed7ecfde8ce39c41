#include "pkg/util/descriptor_limit.h"

namespace util {

// Windows caps sockets by memory, not by a per-process count: nothing to raise.
void RaiseDescriptorLimit() {}

}  // namespace util

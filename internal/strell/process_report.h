#pragma once
// What the diagnostics pages tell of the process, from the platform: threads, resident memory and
// the memory allocator's own report.
#include <string>

namespace strell {

// The number of the process's threads as text; "" when it cannot be read.
std::string ProcessThreads();

// Resident memory in bytes; 0 when it cannot be read.
long long ResidentBytes();

// The allocator's report, XML.
std::string AllocatorReport();

}  // namespace strell

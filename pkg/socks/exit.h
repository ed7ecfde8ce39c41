#pragma once
#include <string>

#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace socks {

// Ends the process with `code`: first, when `cb` is set, calls it back with a plain GET and logs the
// answer (no answer at all: the error is returned and the process keeps running); then exits at
// once when `immediately`, else 100 ms later so a pending control answer can still be written.
util::Error HandleExit(const std::string& cb, util::Logger& logger, int code, bool immediately);

// Ends the process now with `code`, flushing the standard streams first.
[[noreturn]] void ExitProcess(int code);

}  // namespace socks

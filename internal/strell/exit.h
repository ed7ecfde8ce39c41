#pragma once
#include <chrono>
#include <string>

#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace strell {

// The exit callback's whole call, from connecting to the end of the answer, takes at most this long;
// a callback that has sent no status line by then has not answered.
inline constexpr std::chrono::seconds kExitCallbackTime{3};
// Bytes of the callback's answer body read and logged at most; the rest is not read.
inline constexpr size_t kExitCallbackBodyBytes = 4096;
// Exit status of the client when the gateway rejects its authentication and Exit is set.
inline constexpr int kExitAuthFailed = 2;

// Ends the process with `code`: first, when `cb` is set, calls it back with a plain GET and logs the
// answer escaped on one line (no answer at all: the error is returned and the process keeps
// running); then exits at once when `immediately`, else 100 ms later so a pending control answer
// can still be written.
util::Error HandleExit(const std::string& cb, util::Logger& logger, int code, bool immediately);

// Ends the process now with `code`, flushing the standard streams first.
[[noreturn]] void ExitProcess(int code);

// Has ExitProcess call `hook` with the code first: a service tells the service manager it has
// stopped. Set before the client starts.
void OnProcessExit(void (*hook)(int code));

}  // namespace strell

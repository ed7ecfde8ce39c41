#pragma once
// The calling thread's stack, one frame a line, for the log line of a session that failed in a way
// nobody expected.
#include <string>

namespace util {

std::string StackTrace();

}  // namespace util

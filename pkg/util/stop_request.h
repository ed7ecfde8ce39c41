#pragma once
// Requests from outside to stop the program: SIGINT and SIGTERM on POSIX; on Windows the console's
// control events, Ctrl+C as an interrupt and Ctrl+Break, closing the console, logoff and shutdown as
// a terminate. A request nobody holds keeps its default action: it ends the process.
namespace util {

enum class StopRequest { Interrupt = 1, Terminate = 2 };

// A set of requests, e.g. kInterrupt | kTerminate.
inline constexpr int kInterrupt = static_cast<int>(StopRequest::Interrupt);
inline constexpr int kTerminate = static_cast<int>(StopRequest::Terminate);

// From now on the requests in `requests` wait for WaitForStopRequest instead of ending the process.
// On POSIX this is the calling thread's signal mask, which threads started later inherit: call it
// before starting the threads that must not take the signal.
void HoldStopRequests(int requests);

// Blocks until one of the held requests in `requests` arrives; the one that came.
StopRequest WaitForStopRequest(int requests);

}  // namespace util

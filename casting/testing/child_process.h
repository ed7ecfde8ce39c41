// A child process for tests: its output collected in a file, waited for by text, stopped by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace casting_testing {

class ChildProcess {
 public:
  // Starts `argv` (searched on PATH) with standard output and error appended to `outputFile`.
  ChildProcess(std::vector<std::string> argv, std::string outputFile);
  ~ChildProcess();  // Stop()
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  std::string output() const;
  // Waits until the output holds `text`; false when the process ends first or the limit passes.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL after a grace period; always reaps the child.
  void Stop();
  // Waits for the child to end by itself; its exit status, or -1 when the limit passes (it keeps running).
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::string outputFile_;
};

// Runs `argv` to its end (at most `limit`); true when it exits with status 0.
bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace casting_testing

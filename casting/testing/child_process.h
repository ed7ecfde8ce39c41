// Child processes for tests: one stopped by its pid, or one whose output is collected in a file and
// waited for by text.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace casting_testing {

// Ends a child the test started: SIGTERM, then SIGKILL once the limit passes, reaped either way.
inline void StopChild(pid_t pid, std::chrono::steady_clock::duration limit = std::chrono::seconds(5)) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ChildProcess {
 public:
  // Starts `argv` (searched on PATH) with standard output and error appended to `outputFile`. With `withInput`
  // its standard input is a pipe the test writes through WriteInput.
  ChildProcess(std::vector<std::string> argv, std::string outputFile, bool withInput = false);
  ~ChildProcess();  // Stop()
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }  // for signals of the test's choosing
  std::string output() const;
  // Waits until the output holds `text`; false when the process ends first or the limit passes.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL after a grace period; always reaps the child.
  void Stop();
  // Waits for the child to end by itself; its exit status, or -1 when the limit passes (it keeps running).
  int Wait(std::chrono::milliseconds limit);
  // Writes to the child's standard input (withInput only); false when it cannot take the text.
  bool WriteInput(const std::string& text);
  void CloseInput();  // the child reads the end of its input


 private:
  pid_t pid_ = -1;
  std::string outputFile_;
  int input_ = -1;
};

// Runs `argv` to its end (at most `limit`); true when it exits with status 0.
bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace casting_testing

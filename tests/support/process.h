#pragma once
// Test support: real child processes with their output captured to files, and free loopback ports.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

class Process {
 public:
  // Starts `argv` with the current environment plus `env` (a value of "\x01" removes a variable).
  Process(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~Process();  // kills the process if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  std::string Stdout() const;
  std::string Stderr() const;
  // Waits until standard error holds `text` `count` times; false on time-out.
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = 5s, size_t count = 1) const;
  // Lines of standard error that contain `text`.
  std::vector<std::string> StderrLines(const std::string& text) const;
  // Waits for the process to end; its exit status, or nullopt on time-out (the process keeps running).
  std::optional<int> Wait(std::chrono::milliseconds timeout = 5s);
  bool Running();
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string dir_;
  std::optional<int> status_;
};

// Resident memory of a running process in KiB (-1 when it cannot be read).
long ResidentKiB(pid_t pid);
// Descriptors a running process holds open.
int OpenDescriptors(pid_t pid);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, std::chrono::milliseconds timeout = 5s);
// Counts occurrences of `text` in `haystack`.
size_t Count(const std::string& haystack, const std::string& text);

}  // namespace testsupport

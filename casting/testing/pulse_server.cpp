// pulseaudio started in the foreground with HOME and XDG_RUNTIME_DIR in a directory of its own; ready once its
// socket exists; stopped by its pid and the directory removed.
#include "casting/testing/child_process.h"
#include "casting/testing/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace casting_testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

// The protocol module comes last: clients can only connect once the devices and defaults exist.
std::string Script(const char* microphone) {
  return std::string("load-module module-null-sink sink_name=speakers\n"
                     "load-module module-null-sink sink_name=headphones\n"
                     "load-module module-null-source source_name=microphone description=") +
         microphone +
         "\n"
         "set-default-sink speakers\n"
         "set-default-source microphone\n"
         "load-module module-native-protocol-unix auth-anonymous=1\n";
}

}  // namespace

PulseServer::PulseServer() {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/pulse-test-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  directory_ = pattern;
  const std::string script = directory_ + "/test.pa";
  // The temporary stream is closed at the end of this statement, so the script is completely
  // written before the fork.
  std::ofstream(script) << Script(kMicrophoneDescription);
  const std::string socket = directory_ + "/pulse/native";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("HOME", directory_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    unsetenv("PULSE_SERVER");
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "-F",
           script.c_str(), "--use-pid-file=no", "--disable-shm=yes", static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the parent's wait loop then sees the child end.
    _exit(127);
  }
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(socket)) {
    // This waitpid has already reaped the child, so the pid is forgotten: the system may give the
    // number to another process. The directory stays until the destructor calls Stop().
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "pulseaudio exited before opening its socket";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "pulseaudio did not open its socket in time";
      Stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Set only after the socket was seen, so a non-empty server_ tells Pactl() that there is a
  // server to ask.
  server_ = "unix:" + socket;
}

PulseServer::~PulseServer() { Stop(); }

// Ends the server before removing the directory it works in. It can run twice, after a timeout in
// the constructor and again in the destructor; the second run finds pid_ at -1 and directory_
// empty.
void PulseServer::Stop() {
  StopChild(pid_);
  pid_ = -1;
  server_.clear();
  if (!directory_.empty()) {
    // With an error code remove_all reports file system errors instead of throwing them, which
    // matters because the destructor comes through here.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    directory_.clear();
  }
}

std::string PulseServer::Pactl(const std::string& args) const {
  if (server_.empty()) return "";
  // The shell splits args into words, so one string can carry a command and its parameters; a
  // value with spaces needs its own quoting.
  const std::string command = "PULSE_SERVER=" + server_ + " pactl " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

}  // namespace casting_testing

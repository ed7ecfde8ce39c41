// A private PulseAudio server for one test: two null sinks, one null source, anonymous access on its own socket.
#pragma once

#include <sys/types.h>

#include <string>

namespace casting_testing {

class PulseServer {
 public:
  // On failure error() says why and server() is empty.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  const std::string& server() const { return server_; }  // "unix:/.../pulse/native", for PULSE_SERVER
  const std::string& error() const { return error_; }
  // Description of the one capture source the server offers.
  static constexpr const char* kMicrophoneDescription = "Test-Microphone";

  // `pactl` run against this server with `args`; its standard output, empty on failure.
  std::string Pactl(const std::string& args) const;

 private:
  void Stop();

  pid_t pid_ = -1;
  std::string directory_;
  std::string server_;
  std::string error_;
};

}  // namespace casting_testing

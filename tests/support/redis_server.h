#pragma once
// Test support: a real redis-server on a free loopback port, with its configuration and files in a
// folder of its own; it can be stopped, started again on the same port, and frozen.
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace testsupport {

class RedisServer {
 public:
  // `password`: when set, clients must log in with it.
  explicit RedisServer(std::string password = "");
  ~RedisServer();
  int Port() const { return port_; }
  std::string Url() const;  // redis://[:password@]127.0.0.1:port
  void Start();
  void Stop();
  // SIGSTOP / SIGCONT: the socket stays open and nothing answers.
  void Freeze();
  void Thaw();
  // Runs one command through redis-cli and returns its output.
  std::string Cli(const std::string& args) const;

 private:
  std::string dir_, password_;
  int port_;
  std::unique_ptr<Process> process_;
};

}  // namespace testsupport

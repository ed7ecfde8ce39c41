#pragma once
// The baseline peer: Debian's Dante SOCKS5 server, one hop on loopback, run as a child with a
// configuration of its own.
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace bench {

class Dante {
 public:
  // Starts danted on a free port of 127.0.0.1 (no authentication, connects out from 127.0.0.1) and
  // waits until it accepts; throws when it does not start.
  Dante();
  ~Dante();  // stops it by its PID and removes its directory
  Dante(const Dante&) = delete;
  Dante& operator=(const Dante&) = delete;

  int Port() const { return port_; }

 private:
  void stop();

  std::string dir_;  // configuration and log
  int port_ = 0;
  std::unique_ptr<testsupport::Process> process_;
};

}  // namespace bench

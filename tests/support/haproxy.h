#pragma once
// Test support: a real haproxy in TCP mode on a free loopback port, passing each connection to its
// gateways with a PROXY protocol v2 header and checking their health endpoints; its configuration
// lives in a folder of its own.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

class HAProxy {
 public:
  struct Backend {
    int port;        // the gateway's listener
    int healthPort;  // its metrics address, answering /healthz
  };
  // `port`: where it listens; 0 picks a free one.
  explicit HAProxy(const std::vector<Backend>& backends, int port = 0);
  ~HAProxy();
  int Port() const { return port_; }
  // The configuration it runs with (the README's, with test ports).
  static std::string Config(int port, const std::vector<Backend>& backends);

 private:
  std::string dir_;
  int port_;
  std::unique_ptr<Process> process_;
};

}  // namespace testsupport

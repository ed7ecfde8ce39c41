// A private desktop for tests: an Xvfb and a PulseAudio server, named in DISPLAY and PULSE_SERVER so that the
// code under test and the programs a test starts find them.
#pragma once

#include <string>

#include "casting/testing/pulse_server.h"
#include "casting/testing/xvfb_server.h"

namespace casting_testing {

class DesktopServers {
 public:
  DesktopServers(int width, int height);
  DesktopServers(const DesktopServers&) = delete;
  DesktopServers& operator=(const DesktopServers&) = delete;

  // Empty when both servers run; else why one does not.
  std::string error() const;
  XvfbServer& xvfb() { return xvfb_; }
  PulseServer& pulse() { return pulse_; }

 private:
  XvfbServer xvfb_;
  PulseServer pulse_;
};

}  // namespace casting_testing

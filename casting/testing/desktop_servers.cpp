#include "casting/testing/desktop_servers.h"

#include <stdlib.h>

namespace casting_testing {

DesktopServers::DesktopServers(int width, int height) : xvfb_(width, height) {
  setenv("DISPLAY", xvfb_.display().c_str(), 1);
  setenv("PULSE_SERVER", pulse_.server().c_str(), 1);
}

std::string DesktopServers::error() const {
  if (xvfb_.display().empty()) return "Xvfb: " + xvfb_.error();
  if (pulse_.server().empty()) return "PulseAudio: " + pulse_.error();
  return "";
}

}  // namespace casting_testing

// Global mode on Windows needs the Wintun adapter and a route helper, neither of which this build
// has: the option is refused before anything starts.
#include "internal/strell/fire.h"

namespace strell {

util::Error FireDance(const std::string&, const std::vector<std::string>&, const SetOpts&) {
  return util::Error::New(
      "--global is not available in this Windows build: global mode needs the Wintun adapter (wintun.dll) and the "
      "route helper, and neither is part of it; run without --global and set applications to use the SOCKS5 "
      "listener");
}

}  // namespace strell

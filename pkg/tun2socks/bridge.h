#pragma once
// Global mode's bridge: the TUN adapter with its address, the network stack over it, the flow
// dispatcher, and the routes into the adapter; set up in that order, then kept for the process.
#include <functional>

#include "pkg/tun2socks/config.h"
#include "pkg/tun2socks/device/device.h"
#include "pkg/tun2socks/dispatch.h"

namespace tun2socks {

using SetOpt = std::function<void(Config&)>;

class Bridge {
 public:
  explicit Bridge(Config cfg) : cfg_(std::move(cfg)) {}
  // Sets everything up, then waits forever; returns only a setup error.
  util::Error Cross();

 private:
  Config cfg_;
  std::shared_ptr<Proxier> proxy_;
  std::unique_ptr<device::Device> device_;
  std::unique_ptr<TunDispath> dispatcher_;
  std::unique_ptr<stack::Stack> stack_;
};

// Runs the bridge with a configuration filled by `setOpt`; returns only if setup fails.
util::Error Dance(const SetOpt& setOpt);

// Gives the adapter its address (198.18.0.0/15 when `cidr` is empty), sets its MTU and brings it up.
util::Error activeDevice(const std::string& cidr, const std::string& device, uint32_t mtu);

// Runs `c` with the argument list `args` (no shell), logging the command line. A command that fails
// is logged with its output; setup goes on, so this always reports success.
util::Error execCmd(const std::string& c, const std::vector<std::string>& args);

// The package logger: no label, for command lines and the route list.
util::Logger& packageLogger();

}  // namespace tun2socks

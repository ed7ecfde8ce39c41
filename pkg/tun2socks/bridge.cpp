#include "pkg/tun2socks/bridge.h"

#include <asio/ip/address_v4.hpp>
#include <thread>

#include "pkg/tun2socks/device/tun/tun.h"
#include "pkg/tun2socks/net_admin.h"

namespace tun2socks {

util::Error activeDevice(const std::string& cidr, const std::string& device, uint32_t mtu) {
  std::string range = cidr.empty() ? "198.18.0.0/15" : cidr;
  execCmd("ip", {"addr", "add", range, "dev", device});
  execCmd("ip", {"link", "set", "dev", device, "mtu", std::to_string(mtu), "up"});
  return {};
}

util::Error Bridge::Cross() {
  util::Logger& log = *cfg_.logger;
  if (!cfg_.Interface.empty()) return util::Error::New("unsupported platform");
  if (cfg_.Proxy.empty()) return util::Error::New("empty proxy");
  auto [proxy, perr] = parseProxy(cfg_.Proxy);
  proxy_ = proxy;
  log.Infof("set proxy %s", cfg_.Proxy.c_str());
  if (perr) return perr;

  if (cfg_.Device.empty()) return util::Error::New("empty device");
  // Without the capability the kernel refuses the adapter with a bare "Operation not permitted": name what is missing.
  if (!HasNetAdmin())
    return util::Error::New(
        "global mode needs CAP_NET_ADMIN: run strell as root or give it the capability "
        "(strell-global@.service gives it as an ambient capability)");
  auto [dev, derr] = tun::Open(cfg_.Device, cfg_.Mtu);
  if (derr) return derr;
  device_ = std::move(dev);
  log.Infof("set device %s", cfg_.Device.c_str());
  activeDevice("", cfg_.Device, device_->MTU());

  dispatcher_ = NewTunDispath(proxy_, cfg_);
  auto [st, serr] = stack::Stack::New(device_.get(), dispatcher_.get(), {stack::WithDefault()});
  if (serr) return serr;
  stack_ = std::move(st);
  log.Infof("init tcpip stack");
  std::thread([d = dispatcher_.get()] { d->process(); }).detach();

  std::string list = "[";
  for (size_t i = 0; i < cfg_.Routes.size(); ++i) list += (i ? " " : "") + cfg_.Routes[i];
  packageLogger().Infof("set routes %s]", list.c_str());
  for (const auto& route : cfg_.Routes) execCmd("ip", {"route", "add", route, "dev", cfg_.Device});
  if (cfg_.Up) cfg_.Up();

  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));  // nothing ends a running bridge
}

util::Error Dance(const SetOpt& setOpt) {
  Config cfg;
  cfg.logger = util::NewDefaultLogger("[tun2socks] ");
  setOpt(cfg);
  // A bridge that comes up lives until the process ends (its stack and tasks hold on to it).
  auto* bridge = new Bridge(std::move(cfg));
  util::Error err = bridge->Cross();
  delete bridge;
  return err;
}

}  // namespace tun2socks

// Global mode: the TUN device and its routes carry every application's connections to the local
// proxy of this process.
#include "internal/strell/fire.h"

#include <future>
#include <thread>

#include "internal/strell/first_error.h"
#include "pkg/notify/notify.h"
#include "pkg/socks/local.h"
#include "pkg/tun2socks/bridge.h"

namespace strell {

util::Error FireDance(const std::string& tunDevice, const std::vector<std::string>& routes, const SetOpts& setOpts) {
  auto errors = std::make_shared<FirstError>();
  socks::LocalConfig conf;  // read only for its addresses: no watcher, no token queue
  setOpts(conf);
  auto log = util::NewDefaultLogger("[strell]");
  if (!conf.ExitCb.empty()) log->Infof("exit callback %s", conf.ExitCb.c_str());
  // Captured connections are handed to the local proxy in this process: no loopback hop, whose
  // socket buffers would hold a stalled flow's bytes twice more.
  auto local = std::make_shared<std::promise<std::shared_ptr<socks::Local>>>();
  auto ready = notify::After(2, notify::Ready);  // the listeners, and the bridge
  std::thread([setOpts, errors, local, ready] {
    errors->Report(Fire(
        setOpts, nullptr, [local](std::shared_ptr<socks::Local> l) { local->set_value(l); }, ready));
  }).detach();
  std::thread([tunDevice, routes, laddr = conf.LAddr, idle = conf.IdleTimeout, errors, local, ready] {
    std::shared_ptr<socks::Local> proxy = local->get_future().get();
    auto [url, err] = formatSocksAddr(laddr);
    if (err) return errors->Report(err);
    errors->Report(tun2socks::Dance([&](tun2socks::Config& cfg) {
      cfg.Device = tunDevice;
      cfg.Proxy = url;
      cfg.Routes = routes;
      cfg.Mtu = 65535;  // the largest IPv4 packet: the work in the stack and the kernel is per packet
      cfg.runtime = &ProcessRuntime();
      cfg.IdleTimeout = idle;
      cfg.Up = ready;
      cfg.HandOff = [proxy](std::shared_ptr<util::Conn> app, asio::ip::tcp::endpoint destination) {
        return proxy->ServeCaptured(std::move(app), destination);
      };
    }));
  }).detach();
  return errors->Wait();
}

}  // namespace strell

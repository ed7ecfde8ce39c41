#pragma once
// The launcher: local mode (proxy, token watcher, control endpoint) and, with the bridge, global mode.
#include <functional>
#include <string>
#include <vector>

#include "pkg/notify/notify.h"
#include "pkg/socks/local.h"
#include "pkg/socks/local_config.h"
#include "pkg/util/runtime.h"

namespace strell {

using SetOpts = std::function<void(socks::LocalConfig&)>;

// Runs local mode; returns the first error of its tasks. `runtime` defaults to the process's own.
// `started`, when given, is handed the local proxy once it exists; `ready` is called once every
// listener is bound (by default it tells systemd so).
util::Error Fire(const SetOpts& setOpts, util::Runtime* runtime = nullptr,
                 std::function<void(std::shared_ptr<socks::Local>)> started = {},
                 std::function<void()> ready = notify::Ready);

// Runs global mode: local mode and the capture bridge side by side; returns the first error of the two.
// systemd is told of readiness once the listeners are bound and the adapter's routes are in place.
util::Error FireDance(const std::string& tunDevice, const std::vector<std::string>& routes, const SetOpts& setOpts);

// The bridge's proxy URL for a local listen address: "socks5://host:port", 127.0.0.1 for an empty host.
util::Result<std::string> formatSocksAddr(const std::string& addr);

// The process-wide runtime the client's tasks run on.
util::Runtime& ProcessRuntime();

}  // namespace strell

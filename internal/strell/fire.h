#pragma once
// The launcher: local mode (proxy, token watcher, control endpoint) and, with the bridge, global mode.
#include <functional>
#include <string>
#include <vector>

#include "pkg/socks/local.h"
#include "pkg/socks/local_config.h"
#include "pkg/util/runtime.h"

namespace strell {

using SetOpts = std::function<void(socks::LocalConfig&)>;

// Runs local mode; returns the first error of its tasks. `runtime` defaults to the process's own.
// `started`, when given, is handed the local proxy once it exists.
util::Error Fire(const SetOpts& setOpts, util::Runtime* runtime = nullptr,
                 std::function<void(std::shared_ptr<socks::Local>)> started = {});

// Runs global mode: local mode and the capture bridge side by side; returns the first error of the two.
util::Error FireDance(const std::string& tunDevice, const std::vector<std::string>& routes, const SetOpts& setOpts);

// The bridge's proxy URL for a local listen address: "socks5://host:port", 127.0.0.1 for an empty host.
util::Result<std::string> formatSocksAddr(const std::string& addr);

// The process-wide runtime the client's tasks run on.
util::Runtime& ProcessRuntime();

}  // namespace strell

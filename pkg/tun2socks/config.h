#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pkg/util/conn.h"
#include "pkg/util/logger.h"
#include "pkg/util/runtime.h"

namespace tun2socks {

// The bridge's configuration.
struct Config {
  uint32_t Mtu = 0;
  std::string Proxy;
  std::string Device;
  std::vector<std::string> Routes;
  std::string Interface;
  std::shared_ptr<util::Logger> logger;
  util::Runtime* runtime = nullptr;  // where the captured connections' tasks run
  // A half-closed connection in which nothing moves for this long is ended.
  util::Clock::duration IdleTimeout = std::chrono::minutes(5);

  const std::string& GetDevice() const { return Device; }
};

}  // namespace tun2socks

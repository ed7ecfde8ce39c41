#pragma once
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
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
  // When set, each captured connection is handed to the local proxy in this process with its
  // destination, instead of being dialled to Proxy over loopback (which stays for a proxy that is
  // another process). Runs on the connection's strand until the session ends.
  std::function<asio::awaitable<void>(std::shared_ptr<util::Conn> app, asio::ip::tcp::endpoint destination)> HandOff;

  // Called once the adapter, the stack and the routes are in place.
  std::function<void()> Up;

  const std::string& GetDevice() const { return Device; }
};

}  // namespace tun2socks

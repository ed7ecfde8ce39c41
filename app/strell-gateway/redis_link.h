#pragma once
// The gateway's one connection to the fleet's Redis, on a loop and thread of its own: sessions on any
// loop send commands through it (pipelined on its one socket) and take the reply back on their own
// loop. It pings Redis every second, so that its state, and /healthz, follow Redis even while no
// session asks anything.
#include <asio/io_context.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/strell-gateway/policies.h"
#include "pkg/redis/connection.h"
#include "pkg/util/logger.h"

namespace gateway {

class RedisLink {
 public:
  RedisLink(redis::ConnectionSettings settings, std::shared_ptr<util::Logger> log, std::shared_ptr<Counters> counters);
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;

  // From any loop; the reply is taken on the caller's. A failure is counted, and warned about at
  // most once every few seconds.
  asio::awaitable<redis::Reply> Command(std::vector<std::string> args);
  bool Up() const { return connection_->Up(); }
  // The link's own loop, for tasks that keep state in step with Redis.
  asio::io_context& Loop() { return loop_; }
  // What the link connects with, for a further connection on its loop.
  const redis::ConnectionSettings& Settings() const { return settings_; }

 private:
  asio::awaitable<void> ping();
  void failed(const util::Error& err);

  asio::io_context loop_;
  const redis::ConnectionSettings settings_;
  std::shared_ptr<util::Logger> log_;
  std::shared_ptr<Counters> counters_;
  std::shared_ptr<redis::Connection> connection_;
  std::atomic<int64_t> lastWarning_{0};  // steady clock, in seconds
  std::atomic<uint64_t> unwarned_{0};    // failures since the last warning
  std::thread thread_;
};

// "<prefix><hex of bytes>": a key made from what a client sent holds nothing else but hex digits.
std::string HexKey(const std::string& prefix, std::string_view bytes);

// Resolves the host of a redis:// address (at start, before any loop runs).
util::Result<redis::Endpoint> ResolveRedis(const std::string& url);

}  // namespace gateway

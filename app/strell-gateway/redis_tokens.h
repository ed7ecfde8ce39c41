#pragma once
// Accepted tokens kept in a Redis set that a fleet shares, besides those the gateway was started
// with. Where Redis sends keyspace notifications for the set (notify-keyspace-events with K, g and
// s), a change is pushed to every gateway and read at once, and the set is read again every ten
// seconds besides; elsewhere it is read every half second. Either way a token added or removed there
// is taken or refused by every gateway within a second; sessions already open are not touched. While
// Redis does not answer, the set last read stays in force.
#include <asio/steady_timer.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/strell-gateway/policies.h"
#include "app/strell-gateway/redis_link.h"

namespace gateway {

class RedisTokens final : public socks::Authenticator {
 public:
  // Starts following `key` on the link's loop; `local` stays accepted whatever the set holds.
  RedisTokens(std::shared_ptr<RedisLink> link, std::string key, std::set<std::string> local,
              std::shared_ptr<util::Logger> log);
  util::Error Authenticate(socks::Request& request) override;

 private:
  asio::awaitable<void> follow();
  asio::awaitable<void> subscribe();
  asio::awaitable<void> reload();
  void onChange(const redis::Reply& message);

  const std::shared_ptr<RedisLink> link_;
  const std::string key_;
  const std::set<std::string> local_;
  const std::shared_ptr<util::Logger> log_;
  // Only on the link's loop: the set as last read, the connection subscribed to its changes, and
  // whether changes are pushed (else the set is polled).
  std::set<std::string> shared_;
  std::shared_ptr<redis::Connection> changes_;
  asio::steady_timer wake_;
  bool pushed_ = false;
  bool changed_ = false;      // a change came while the set was being read
  std::optional<bool> told_;  // what the log last said about pushed_
  std::mutex mu_;
  std::shared_ptr<TokenAuthenticator> accepted_;
};

}  // namespace gateway

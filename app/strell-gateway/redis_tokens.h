#pragma once
// Accepted tokens kept in a Redis set that a fleet shares, besides those the gateway was started
// with. The set is read again every half second, so that a token added or removed there is taken or
// refused by every gateway within a second; sessions already open are not touched. While Redis does
// not answer, the set last read stays in force.
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/strell-gateway/policies.h"
#include "app/strell-gateway/redis_link.h"

namespace gateway {

class RedisTokens final : public socks::Authenticator {
 public:
  // Starts reading `key` on the link's loop; `local` stays accepted whatever the set holds.
  RedisTokens(std::shared_ptr<RedisLink> link, std::string key, std::set<std::string> local,
              std::shared_ptr<util::Logger> log);
  util::Error Authenticate(socks::Request& request) override;

 private:
  asio::awaitable<void> follow();
  asio::awaitable<void> reload();

  const std::shared_ptr<RedisLink> link_;
  const std::string key_;
  const std::set<std::string> local_;
  const std::shared_ptr<util::Logger> log_;
  std::set<std::string> shared_;  // as last read; only on the link's loop
  std::mutex mu_;
  std::shared_ptr<TokenAuthenticator> accepted_;
};

}  // namespace gateway

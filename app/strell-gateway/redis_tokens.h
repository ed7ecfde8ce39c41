#pragma once
// Accepted tokens kept in a Redis set that a fleet shares, besides those the gateway was started
// with. Where Redis sends keyspace notifications for the set (notify-keyspace-events with K, g and
// s), a change is pushed to every gateway and read at once, and the set is read again every ten
// seconds besides; elsewhere it is read every half second. Either way a token added or removed there
// is taken or refused by every gateway within a second; sessions already open are not touched. While
// Redis does not answer, the set last read stays in force.
#include <memory>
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
  struct Follower;
  const std::shared_ptr<RedisLink> link_;
  // Shared with the task that follows the set on the link's loop: that task may outlive this object
  // (it ends with the loop), and must never find its state gone.
  const std::shared_ptr<Follower> follower_;
};

}  // namespace gateway

#pragma once
// The failed-login slow-down of a fleet: each gateway counts failures per source in Redis too
// ("INCR strell:fail:<hex>", expiring with the local memory), and a source's wait on a gateway
// follows the fleet's count as soon as its reply is back, so that guesses spread over the gateways
// are slowed as if they all came to one. Admission stays local, never waiting on Redis; while Redis
// does not answer, each gateway counts alone.
#include <memory>

#include "app/strell-gateway/login_throttle.h"
#include "app/strell-gateway/redis_link.h"

namespace gateway {

class SharedThrottle final : public socks::LoginThrottle {
 public:
  SharedThrottle(std::shared_ptr<RedisLink> link, std::shared_ptr<FailureThrottle> local);
  bool Admit(const asio::ip::address& source) override { return local_->Admit(source); }
  void Failed(const asio::ip::address& source) override;
  void Succeeded(const asio::ip::address& source) override;

 private:
  asio::awaitable<void> count(asio::ip::address source);
  asio::awaitable<void> forget(asio::ip::address source);

  const std::shared_ptr<RedisLink> link_;
  const std::shared_ptr<FailureThrottle> local_;
};

}  // namespace gateway

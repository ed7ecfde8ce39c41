#include "app/strell-gateway/fleet.h"

#include "app/strell-gateway/redis_link.h"
#include "app/strell-gateway/redis_tokens.h"
#include "app/strell-gateway/shared_salts.h"
#include "app/strell-gateway/shared_throttle.h"
#include "pkg/cipher/aead/aead.h"
#include "pkg/cipher/block.h"

namespace gateway {

util::Result<std::function<bool()>> JoinFleet(const FleetSettings& settings, socks::ServerConfig& config,
                                              const std::set<std::string>& tokens, std::shared_ptr<util::Logger> log,
                                              std::shared_ptr<Counters> counters) {
  auto endpoint = ResolveRedis(settings.url);
  if (endpoint.err) return {{}, endpoint.err};
  auto redisLink = std::make_shared<RedisLink>(redis::ConnectionSettings{.endpoint = endpoint.value}, log, counters);
  cipher::Register(
      "aead", std::make_shared<const aead::Block>(aead::ProcessSaltFilter, ClaimInRedis(redisLink, settings.required)));
  config.Throttle = std::make_shared<SharedThrottle>(redisLink, std::make_shared<FailureThrottle>());
  if (!settings.tokensKey.empty())
    config.AuthMethods = {std::make_shared<RedisTokens>(redisLink, settings.tokensKey, tokens, log)};
  return {[redisLink] { return redisLink->Up(); }, {}};
}

}  // namespace gateway

// The fleet's shared state goes through hiredis, which this Windows build does not carry: --redis
// is refused at start rather than leaving each gateway on its own without a word.
#include "app/strell-gateway/fleet.h"

namespace gateway {

util::Result<std::function<bool()>> JoinFleet(const FleetSettings&, socks::ServerConfig&, const std::set<std::string>&,
                                              std::shared_ptr<util::Logger>, std::shared_ptr<Counters>) {
  return {{},
          util::Error::New("--redis is not available in this Windows build: a fleet's shared state in Redis (replay "
                           "salts, login failures, --redis-tokens-key and --redis-required) needs the Linux build")};
}

}  // namespace gateway

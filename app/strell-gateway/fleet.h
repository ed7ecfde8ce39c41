#pragma once
// A gateway in a fleet: replay salts, login failures and, with a tokens key, the accepted tokens
// shared with the other gateways through Redis.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/strell-gateway/policies.h"
#include "pkg/socks/server.h"
#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace gateway {

struct FleetSettings {
  std::string url;        // redis://...
  std::string tokensKey;  // the shared token set's key; empty for none
  bool required = false;  // refuse sessions while the shared state does not answer
};

// Sets `config` (and the AEAD cipher's salt filter) to share the fleet's state at `settings.url`;
// `tokens` are the gateway's own accepted tokens. What it gives is the health check's question:
// does the shared state answer now?
util::Result<std::function<bool()>> JoinFleet(const FleetSettings& settings, socks::ServerConfig& config,
                                              const std::set<std::string>& tokens, std::shared_ptr<util::Logger> log,
                                              std::shared_ptr<Counters> counters);

}  // namespace gateway

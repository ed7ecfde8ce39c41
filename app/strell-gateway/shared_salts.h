#pragma once
// The replay filter a fleet shares: each received salt this gateway's own filter takes as new is
// claimed in Redis too, so that a session recorded through one gateway and sent to another is
// refused there as it is here ("repeated salt detected").
#include <chrono>
#include <span>

#include "app/strell-gateway/redis_link.h"
#include "pkg/cipher/aead/aead.h"

namespace gateway {

// How long Redis keeps a claimed salt: as far back as `ring` remembers now, within [60 s, 24 h]. A
// longer expiry than the local memory only refuses more replays; no ring (the local filter off)
// takes the longest.
std::chrono::milliseconds SaltExpiry(const aead::BloomRing* ring);

// The claim for aead::Block: one "SET strell:salt:<hex> 1 NX PX <expiry>". A salt already there is
// ErrRepeatedSalt. Redis unreachable or slow: the salt passes on the local filter's word, unless
// `required`, when the session is refused.
aead::Block::SaltClaim ClaimInRedis(std::shared_ptr<RedisLink> link, bool required);

}  // namespace gateway

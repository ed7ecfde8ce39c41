/*
 * Claims a salt with a single SET NX, so that looking it up and storing it are one step: of two
 * gateways that send the same salt, one alone is told that it is new.
 */
#include "app/strell-gateway/shared_salts.h"

#include <algorithm>

namespace gateway {

namespace {
// Built outside the coroutine: GCC cannot initialise from string literals inside one.
std::vector<std::string> claimCommand(std::span<const uint8_t> salt, std::chrono::milliseconds expiry) {
  return {"SET", HexKey("strell:salt:", {reinterpret_cast<const char*>(salt.data()), salt.size()}),
          "1",   "NX",
          "PX",  std::to_string(expiry.count())};
}
}  // namespace

std::chrono::milliseconds SaltExpiry(const aead::BloomRing* ring) {
  using namespace std::chrono;
  const milliseconds memory = ring ? duration_cast<milliseconds>(ring->Memory()) : hours(24);
  // A memory of 20 s gives 60 s, one of three days gives 24 h.
  return std::clamp<milliseconds>(memory, seconds(60), hours(24));
}

aead::Block::SaltClaim ClaimInRedis(std::shared_ptr<RedisLink> link, bool required) {
  return [link, required](std::span<const uint8_t> salt) -> asio::awaitable<util::Error> {
    const auto expiry = SaltExpiry(aead::ProcessSaltFilter());
    redis::Reply reply = co_await link->Command(claimCommand(salt, expiry));
    if (reply.err)
      co_return required ? util::Error::Wrap(reply.err, "shared salt filter unavailable (--redis-required): ")
                         : util::Error();
    // NX leaves an existing key as it is and answers nil, so nil means that the salt was claimed
    // before.
    co_return reply.nil ? aead::ErrRepeatedSalt : util::Error();
  };
}

}  // namespace gateway

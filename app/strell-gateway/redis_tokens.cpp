#include "app/strell-gateway/redis_tokens.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace gateway {

namespace {
constexpr auto kReloadInterval = std::chrono::milliseconds(500);
// A set this large is not read: its reply alone would take the gateway's memory.
constexpr long long kMaxSharedTokens = 1000000;

// Built outside the coroutines: GCC cannot initialise from string literals inside one.
std::vector<std::string> command(const char* name, const std::string& key) { return {name, key}; }
}  // namespace

RedisTokens::RedisTokens(std::shared_ptr<RedisLink> link, std::string key, std::set<std::string> local,
                         std::shared_ptr<util::Logger> log)
    : link_(std::move(link)),
      key_(std::move(key)),
      local_(std::move(local)),
      log_(std::move(log)),
      accepted_(std::make_shared<TokenAuthenticator>(local_)) {
  // The link outlives every session and this object: both live until the process ends.
  asio::co_spawn(link_->Loop(), follow(), asio::detached);
}

util::Error RedisTokens::Authenticate(socks::Request& request) {
  std::shared_ptr<TokenAuthenticator> accepted;
  {
    std::lock_guard lock(mu_);
    accepted = accepted_;
  }
  return accepted->Authenticate(request);
}

asio::awaitable<void> RedisTokens::follow() {
  asio::steady_timer timer(link_->Loop());
  for (;;) {
    co_await reload();
    timer.expires_after(kReloadInterval);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<void> RedisTokens::reload() {
  redis::Reply size = co_await link_->Command(command("SCARD", key_));
  if (size.err) co_return;  // counted and warned about by the link; the last set read stays
  if (size.integer > kMaxSharedTokens) {
    log_->Warnf("redis tokens: the set holds %lld tokens, more than %lld: not read", size.integer, kMaxSharedTokens);
    co_return;
  }
  redis::Reply members = co_await link_->Command(command("SMEMBERS", key_));
  if (members.err) co_return;
  std::set<std::string> shared(members.items.begin(), members.items.end());
  shared.erase("");
  if (shared == shared_) co_return;
  shared_ = std::move(shared);
  std::set<std::string> all = local_;
  all.insert(shared_.begin(), shared_.end());
  auto accepted = std::make_shared<TokenAuthenticator>(all);
  {
    std::lock_guard lock(mu_);
    accepted_ = std::move(accepted);
  }
  log_->Infof("redis tokens: %zu accepted from the shared set", shared_.size());
}

}  // namespace gateway

#include "app/strell-gateway/redis_tokens.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/util/asio_compat.h"

namespace gateway {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(500);
constexpr auto kFallbackInterval = std::chrono::seconds(10);  // pushed changes lost in a reconnect
// A set this large is not read: its reply alone would take the gateway's memory.
constexpr long long kMaxSharedTokens = 1000000;

// Built outside the coroutines: GCC cannot initialise from string literals inside one.
std::vector<std::string> command(const char* name, const std::string& key) { return {name, key}; }
std::vector<std::string> notificationSettings() { return {"CONFIG", "GET", "notify-keyspace-events"}; }

// Redis sends a set's changes on its keyspace channel when the flags hold K (keyspace), s (SADD,
// SREM...) and g (DEL, RENAME...); A stands for every class but keyspace and keyevent.
bool pushesSetChanges(const std::string& flags) {
  auto has = [&flags](char c) { return flags.find(c) != std::string::npos; };
  return has('K') && (has('A') || (has('s') && has('g')));
}
}  // namespace

RedisTokens::RedisTokens(std::shared_ptr<RedisLink> link, std::string key, std::set<std::string> local,
                         std::shared_ptr<util::Logger> log)
    : link_(std::move(link)),
      key_(std::move(key)),
      local_(std::move(local)),
      log_(std::move(log)),
      changes_(std::make_shared<redis::Connection>(link_->Loop(), link_->Settings())),
      wake_(link_->Loop()),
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
  for (;;) {
    if (!changes_->Subscribed()) co_await subscribe();
    changed_ = false;
    co_await reload();
    if (changed_) continue;
    wake_.expires_after(pushed_ ? kFallbackInterval : kPollInterval);
    co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));  // cut short by a change
  }
}

// Subscribes to the set's keyspace channel, and finds out whether Redis sends anything there.
asio::awaitable<void> RedisTokens::subscribe() {
  pushed_ = false;
  redis::Reply settings = co_await changes_->Command(notificationSettings());
  if (!settings.err && settings.items.size() == 2 && pushesSetChanges(settings.items[1])) {
    const std::string channel = "__keyspace@" + std::to_string(link_->Settings().endpoint.db) + "__:" + key_;
    util::Error err = co_await changes_->Subscribe(channel, [this](const redis::Reply& r) { onChange(r); });
    pushed_ = !err;
  }
  if (told_ == pushed_) co_return;
  const bool lost = told_.has_value();  // at start, polling is a setting; later, a failure
  told_ = pushed_;
  if (pushed_) {
    log_->Infof("redis tokens: changes to the set are pushed; it is read again every %lld s besides",
                static_cast<long long>(kFallbackInterval.count()));
    co_return;
  }
  const std::string why = settings.err ? settings.err.Text() : "notify-keyspace-events lacks K, g or s";
  if (lost)
    log_->Warnf("redis tokens: changes to the set are no longer pushed (%s); it is read every half second",
                why.c_str());
  else
    log_->Infof("redis tokens: changes to the set are not pushed (%s); it is read every half second", why.c_str());
}

void RedisTokens::onChange(const redis::Reply& message) {
  if (message.err) pushed_ = false;  // lost with the connection: subscribe again, poll meanwhile
  changed_ = true;
  wake_.cancel();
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

#include "app/strell-gateway/redis_tokens.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <mutex>
#include <optional>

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

struct RedisTokens::Follower {
  Follower(RedisLink& link, std::string key, std::set<std::string> local, std::shared_ptr<util::Logger> log)
      : link(link),
        key(std::move(key)),
        local(std::move(local)),
        log(std::move(log)),
        changes(std::make_shared<redis::Connection>(link.Loop(), link.Settings())),
        wake(link.Loop()),
        accepted(std::make_shared<TokenAuthenticator>(this->local)) {}

  static asio::awaitable<void> follow(std::shared_ptr<Follower> self);
  asio::awaitable<void> subscribe();
  asio::awaitable<void> reload();
  void onChange(const redis::Reply& message);

  // The link's loop runs this follower's task and ends it when the link goes: the link outlives it.
  RedisLink& link;
  const std::string key;
  const std::set<std::string> local;
  const std::shared_ptr<util::Logger> log;
  // Only on the link's loop: the set as last read, the connection subscribed to its changes, and
  // whether changes are pushed (else the set is polled).
  std::set<std::string> shared;
  std::shared_ptr<redis::Connection> changes;
  asio::steady_timer wake;
  bool pushed = false;
  bool changed = false;      // a change came while the set was being read
  std::optional<bool> told;  // what the log last said about `pushed`
  std::mutex mu;
  std::shared_ptr<TokenAuthenticator> accepted;  // under mu
};

RedisTokens::RedisTokens(std::shared_ptr<RedisLink> link, std::string key, std::set<std::string> local,
                         std::shared_ptr<util::Logger> log)
    : link_(std::move(link)),
      follower_(std::make_shared<Follower>(*link_, std::move(key), std::move(local), std::move(log))) {
  asio::co_spawn(link_->Loop(), Follower::follow(follower_), asio::detached);
}

util::Error RedisTokens::Authenticate(socks::Request& request) {
  std::shared_ptr<TokenAuthenticator> accepted;
  {
    std::lock_guard lock(follower_->mu);
    accepted = follower_->accepted;
  }
  return accepted->Authenticate(request);
}

asio::awaitable<void> RedisTokens::Follower::follow(std::shared_ptr<Follower> self) {
  for (;;) {
    if (!self->changes->Subscribed()) co_await self->subscribe();
    self->changed = false;
    co_await self->reload();
    if (self->changed) continue;
    self->wake.expires_after(self->pushed ? kFallbackInterval : kPollInterval);
    co_await self->wake.async_wait(asio::as_tuple(asio::use_awaitable));  // cut short by a change
  }
}

// Subscribes to the set's keyspace channel, and finds out whether Redis sends anything there.
asio::awaitable<void> RedisTokens::Follower::subscribe() {
  pushed = false;
  redis::Reply settings = co_await changes->Command(notificationSettings());
  if (!settings.err && settings.items.size() == 2 && pushesSetChanges(settings.items[1])) {
    const std::string channel = "__keyspace@" + std::to_string(link.Settings().endpoint.db) + "__:" + key;
    util::Error err = co_await changes->Subscribe(channel, [this](const redis::Reply& r) { onChange(r); });
    pushed = !err;
  }
  if (told == pushed) co_return;
  const bool lost = told.has_value();  // at start, polling is a setting; later, a failure
  told = pushed;
  if (pushed) {
    log->Infof("redis tokens: changes to the set are pushed; it is read again every %lld s besides",
               static_cast<long long>(kFallbackInterval.count()));
    co_return;
  }
  const std::string why = settings.err ? settings.err.Text() : "notify-keyspace-events lacks K, g or s";
  if (lost)
    log->Warnf("redis tokens: changes to the set are no longer pushed (%s); it is read every half second", why.c_str());
  else
    log->Infof("redis tokens: changes to the set are not pushed (%s); it is read every half second", why.c_str());
}

void RedisTokens::Follower::onChange(const redis::Reply& message) {
  if (message.err) pushed = false;  // lost with the connection: subscribe again, poll meanwhile
  changed = true;
  wake.cancel();
}

asio::awaitable<void> RedisTokens::Follower::reload() {
  redis::Reply size = co_await link.Command(command("SCARD", key));
  if (size.err) co_return;  // counted and warned about by the link; the last set read stays
  if (size.integer > kMaxSharedTokens) {
    log->Warnf("redis tokens: the set holds %lld tokens, more than %lld: not read", size.integer, kMaxSharedTokens);
    co_return;
  }
  redis::Reply members = co_await link.Command(command("SMEMBERS", key));
  if (members.err) co_return;
  std::set<std::string> read(members.items.begin(), members.items.end());
  read.erase("");
  if (read == shared) co_return;
  shared = std::move(read);
  std::set<std::string> all = local;
  all.insert(shared.begin(), shared.end());
  auto made = std::make_shared<TokenAuthenticator>(all);
  {
    std::lock_guard lock(mu);
    accepted = std::move(made);
  }
  log->Infof("redis tokens: %zu accepted from the shared set", shared.size());
}

}  // namespace gateway

#include "app/strell-gateway/shared_throttle.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace gateway {

namespace {
std::string failureKey(const asio::ip::address& source) {
  return HexKey("strell:fail:", FailureThrottle::keyOf(source));
}

// Built outside the coroutines: GCC cannot initialise from string literals inside one.
std::vector<std::string> command(const char* name, const std::string& key, std::string arg = "") {
  std::vector<std::string> args = {name, key};
  if (!arg.empty()) args.push_back(std::move(arg));
  return args;
}
}  // namespace

SharedThrottle::SharedThrottle(std::shared_ptr<RedisLink> link, std::shared_ptr<FailureThrottle> local)
    : link_(std::move(link)), local_(std::move(local)) {}

void SharedThrottle::Failed(const asio::ip::address& source) {
  local_->Failed(source);
  // The link and this object live until the process ends.
  asio::co_spawn(link_->Loop(), count(source), asio::detached);
}

void SharedThrottle::Succeeded(const asio::ip::address& source) {
  const bool counted = local_->Tracks(source);  // most logins come with no failure to forget
  local_->Succeeded(source);
  if (counted) asio::co_spawn(link_->Loop(), forget(source), asio::detached);
}

asio::awaitable<void> SharedThrottle::count(asio::ip::address source) {
  const std::string key = failureKey(source);
  redis::Reply counted = co_await link_->Command(command("INCR", key));
  if (counted.err) co_return;  // counted and warned about by the link; this gateway counts alone
  const auto memory = std::chrono::duration_cast<std::chrono::milliseconds>(local_->settings().memory);
  co_await link_->Command(command("PEXPIRE", key, std::to_string(memory.count())));
  if (counted.integer > 0 && counted.integer < 1000000) local_->FleetFailed(source, static_cast<int>(counted.integer));
}

asio::awaitable<void> SharedThrottle::forget(asio::ip::address source) {
  co_await link_->Command(command("DEL", failureKey(source)));
}

}  // namespace gateway

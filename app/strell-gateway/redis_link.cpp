/*
 * Moves commands from the callers' loops onto the link's own loop and counts those that fail.
 * Command hops there with co_spawn and resumes on the caller's executor, while the ping task
 * already runs there and uses the connection directly. Both report errors to `failed`, which may
 * run on several threads at once and so keeps its state in atomics.
 */
#include "app/strell-gateway/redis_link.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace gateway {

namespace {
constexpr auto kPingInterval = std::chrono::seconds(1);
constexpr int64_t kWarningGapSeconds = 10;

// Built outside the coroutine: GCC cannot initialise from string literals inside one.
std::vector<std::string> pingCommand() { return {"PING"}; }

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RedisLink::RedisLink(redis::ConnectionSettings settings, std::shared_ptr<util::Logger> log,
                     std::shared_ptr<Counters> counters)
    : settings_(std::move(settings)), log_(std::move(log)), counters_(std::move(counters)) {
  const std::string where = settings_.endpoint.Redacted();
  // The callback holds its own references and a copy of `where` instead of `this`, so it needs no
  // member of the link.
  connection_ = std::make_shared<redis::Connection>(
      loop_, settings_, [log = log_, counters = counters_, where](bool up, const std::string& why) {
        counters->redisUp = up;
        if (up)
          log->Infof("redis %s: up", where.c_str());
        else
          log->Warnf("redis %s: down (%s)", where.c_str(), why.c_str());
      });
  // Queued before the thread starts: run() returns as soon as a loop has no work, and this endless
  // task keeps it going.
  asio::co_spawn(loop_, ping(), asio::detached);
  thread_ = std::thread([this] { loop_.run(); });
}

RedisLink::~RedisLink() {
  // The ping task never ends by itself, so run() has to be stopped. The join must come before the
  // members go, as the thread uses them.
  loop_.stop();
  thread_.join();
}

asio::awaitable<void> RedisLink::ping() {
  asio::steady_timer timer(loop_);
  for (;;) {
    redis::Reply reply = co_await connection_->Command(pingCommand());
    if (reply.err) failed(reply.err);
    // The wait starts after the reply, so pings never overlap: a reply that takes 0.3 s makes 1.3
    // s from one ping to the next.
    timer.expires_after(kPingInterval);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<redis::Reply> RedisLink::Command(std::vector<std::string> args) {
  redis::Reply reply = co_await asio::co_spawn(loop_, connection_->Command(std::move(args)), asio::use_awaitable);
  if (reply.err) failed(reply.err);
  co_return reply;
}

void RedisLink::failed(const util::Error& err) {
  counters_->redisErrors.fetch_add(1, std::memory_order_relaxed);
  unwarned_.fetch_add(1, std::memory_order_relaxed);
  int64_t last = lastWarning_.load();
  const int64_t now = nowSeconds();
  // With the last warning at 100, a failure at 105 is just counted and one at 112 warns. If two
  // threads both read 100, one wins the exchange and the other returns.
  if (now - last < kWarningGapSeconds || !lastWarning_.compare_exchange_strong(last, now)) return;
  const uint64_t count = unwarned_.exchange(0);
  log_->Warnf(
      "%s (%llu failed redis commands since the last warning; sessions go on with this gateway's own "
      "state unless --redis-required)",
      err.Text().c_str(), static_cast<unsigned long long>(count));
}

std::string HexKey(const std::string& prefix, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key = prefix;
  // `b` is unsigned so that bytes from 0x80 up stay inside the table: 0xa7 gives "a7".
  for (unsigned char b : bytes) key += {kDigits[b >> 4], kDigits[b & 15]};
  return key;
}

util::Result<redis::Endpoint> ResolveRedis(const std::string& url) {
  auto endpoint = redis::ParseUrl(url);
  if (endpoint.err) return endpoint;
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  std::error_code ec;
  auto found = resolver.resolve(endpoint.value.host, std::to_string(endpoint.value.port), ec);
  if (ec || found.empty())
    return {{},
            util::Error::Format("redis address: cannot resolve %s: %s", endpoint.value.host.c_str(),
                                ec ? ec.message().c_str() : "no address")};
  endpoint.value.host = found.begin()->endpoint().address().to_string();
  return endpoint;
}

}  // namespace gateway

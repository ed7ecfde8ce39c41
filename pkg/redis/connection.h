#pragma once
// One connection to Redis through hiredis' asynchronous API, driven by one Asio loop: hiredis' socket
// is watched by that loop (never a blocking call on it), commands from every session on the loop are
// pipelined on the one socket, and each waits for its reply within a limit of its own.
#include <asio/io_context.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/redis/url.h"
#include "pkg/util/conn.h"

struct redisAsyncContext;

namespace redis {

struct Reply {
  util::Error err;  // unreachable, too slow, or an error reply
  bool nil = false;
  long long integer = 0;
  std::string text;                // a status or a bulk string
  std::vector<std::string> items;  // an array of bulk strings
};

struct ConnectionSettings {
  Endpoint endpoint;  // host: a numeric address, resolved by the caller (a lookup would block the loop)
  util::Clock::duration replyLimit = std::chrono::milliseconds(500);
  util::Clock::duration reconnectGap = std::chrono::seconds(1);  // at most one attempt this often
  size_t maxPending = 10000;  // commands awaiting replies; beyond, new ones fail at once
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  struct Watcher;
  // Told on the loop whenever the link comes up (`up`) or goes down, with why.
  using Observer = std::function<void(bool up, const std::string& why)>;

  Connection(asio::io_context& loop, ConnectionSettings settings, Observer observer = {});
  ~Connection();
  Connection(const Connection&) = delete;

  // Call on the connection's loop. Connects first when needed (not more often than reconnectGap).
  asio::awaitable<Reply> Command(std::vector<std::string> args);

  // A message published on a subscribed channel: items hold "message", the channel and the payload.
  // Once the link drops, the handler gets one Reply with err set, and the subscription is gone.
  using MessageHandler = std::function<void(const Reply&)>;
  // Puts the connection in subscribe mode (it then carries no other command) and follows `channel`;
  // an error when Redis does not confirm within the reply limit. Call on the connection's loop.
  asio::awaitable<util::Error> Subscribe(std::string channel, MessageHandler onMessage);
  bool Subscribed() const { return onMessage_ != nullptr; }
  // Up and answering, as last seen; readable from any thread.
  bool Up() const { return up_.load(std::memory_order_relaxed); }

 private:
  struct Pending;
  asio::awaitable<Reply> send(std::vector<std::string> args, bool subscribe);
  void connect();
  void dropLink(const std::string& why);
  void markUp();
  static void onConnect(const redisAsyncContext* ac, int status);
  static void onDisconnect(const redisAsyncContext* ac, int status);
  static void onReply(redisAsyncContext* ac, void* reply, void* privdata);
  static void onSubscription(redisAsyncContext* ac, void* reply, void* privdata);
  void subscriptionLost();

  asio::io_context& loop_;
  const ConnectionSettings settings_;
  const Observer observer_;
  redisAsyncContext* ac_ = nullptr;
  std::shared_ptr<Watcher> watcher_;
  util::Clock::time_point lastAttempt_{};
  size_t pending_ = 0;
  std::shared_ptr<Pending> confirmation_;  // of a SUBSCRIBE under way
  MessageHandler onMessage_;               // set while subscribed
  bool linked_ = false;                    // the TCP connection is established
  bool reportedDown_ = false;
  bool closing_ = false;
  std::atomic<bool> up_{false};
};

}  // namespace redis

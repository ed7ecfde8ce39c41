#include "pkg/redis/connection.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include "pkg/util/asio_compat.h"

namespace redis {

// Watches hiredis' socket for it on the loop. hiredis asks for read and write interest and expects
// them to stay until withdrawn, so each wait is armed again after hiredis has handled it. The
// descriptor stays hiredis' own: it is released, never closed, when hiredis cleans up.
struct Connection::Watcher : std::enable_shared_from_this<Watcher> {
  Watcher(asio::io_context& loop, redisAsyncContext* context) : ac(context), socket(loop, context->c.fd) {}

  void want(bool read, bool on) {
    (read ? wantRead : wantWrite) = on;
    arm(read);
  }
  void arm(bool read) {
    bool& armed = read ? armedRead : armedWrite;
    if (!ac || !(read ? wantRead : wantWrite) || armed) return;
    armed = true;
    socket.async_wait(read ? asio::posix::stream_descriptor::wait_read : asio::posix::stream_descriptor::wait_write,
                      [self = shared_from_this(), read](std::error_code ec) {
                        (read ? self->armedRead : self->armedWrite) = false;
                        if (ec || !self->ac || !(read ? self->wantRead : self->wantWrite)) return;
                        if (read)
                          redisAsyncHandleRead(self->ac);
                        else
                          redisAsyncHandleWrite(self->ac);
                        self->arm(read);  // hiredis may have freed its context meanwhile: arm checks
                      });
  }
  void detach() {
    ac = nullptr;
    std::error_code ec;
    socket.cancel(ec);
    socket.release();
  }

  redisAsyncContext* ac;
  asio::posix::stream_descriptor socket;
  bool wantRead = false, wantWrite = false, armedRead = false, armedWrite = false;
};

struct Connection::Pending {
  explicit Pending(asio::io_context& loop) : timer(loop) {}
  std::optional<Reply> reply;
  asio::steady_timer timer;
  Connection* owner;
};

namespace {

Reply convert(const redisReply* r) {
  Reply out;
  if (!r) {
    out.err = util::Error::New("redis: connection lost");
    return out;
  }
  switch (r->type) {
    case REDIS_REPLY_ERROR: out.err = util::Error::New("redis: " + std::string(r->str, r->len)); break;
    case REDIS_REPLY_NIL: out.nil = true; break;
    case REDIS_REPLY_INTEGER: out.integer = r->integer; break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS: out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_ARRAY:
      for (size_t i = 0; i < r->elements; ++i) {
        const redisReply* e = r->element[i];
        if (e && (e->type == REDIS_REPLY_STRING || e->type == REDIS_REPLY_STATUS))
          out.items.emplace_back(e->str, e->len);
      }
      break;
  }
  return out;
}

}  // namespace

Connection::Connection(asio::io_context& loop, ConnectionSettings settings, Observer observer)
    : loop_(loop), settings_(std::move(settings)), observer_(std::move(observer)) {}

Connection::~Connection() {
  closing_ = true;  // the owner of the observer may be going too: tell it nothing
  if (ac_) redisAsyncFree(ac_);
}

void Connection::connect() {
  lastAttempt_ = util::Clock::now();
  redisAsyncContext* ac = redisAsyncConnect(settings_.endpoint.host.c_str(), settings_.endpoint.port);
  if (!ac) return dropLink("out of memory");
  if (ac->err) {
    std::string why = ac->errstr;
    redisAsyncFree(ac);
    return dropLink(why);
  }
  ac_ = ac;
  ac->data = this;
  watcher_ = std::make_shared<Watcher>(loop_, ac);
  ac->ev.data = watcher_.get();
  ac->ev.addRead = [](void* w) { static_cast<Watcher*>(w)->want(true, true); };
  ac->ev.delRead = [](void* w) { static_cast<Watcher*>(w)->want(true, false); };
  ac->ev.addWrite = [](void* w) { static_cast<Watcher*>(w)->want(false, true); };
  ac->ev.delWrite = [](void* w) { static_cast<Watcher*>(w)->want(false, false); };
  ac->ev.cleanup = [](void* w) { static_cast<Watcher*>(w)->detach(); };
  // After the hooks: setting the connect callback asks for write interest to see the connect end.
  redisAsyncSetConnectCallback(ac, onConnect);
  redisAsyncSetDisconnectCallback(ac, onDisconnect);
  // Queued ahead of every command; a refused login shows in the commands' own error replies.
  const Endpoint& ep = settings_.endpoint;
  if (!ep.password.empty()) {
    std::vector<std::string> auth = {"AUTH"};
    if (!ep.user.empty()) auth.push_back(ep.user);
    auth.push_back(ep.password);
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : auth) argv.push_back(a.data()), lens.push_back(a.size());
    redisAsyncCommandArgv(ac, nullptr, nullptr, static_cast<int>(argv.size()), argv.data(), lens.data());
  }
  if (ep.db != 0) redisAsyncCommand(ac, nullptr, nullptr, "SELECT %d", ep.db);
}

void Connection::dropLink(const std::string& why) {
  const bool wasUp = up_.exchange(false);
  if ((wasUp || !reportedDown_) && observer_ && !closing_) observer_(false, why);
  reportedDown_ = true;
}

void Connection::markUp() {
  if (up_.exchange(true)) return;
  reportedDown_ = false;
  if (observer_) observer_(true, "");
}

void Connection::onConnect(const redisAsyncContext* ac, int status) {
  auto* self = static_cast<Connection*>(ac->data);
  if (status != REDIS_OK) {  // hiredis frees the context after this call
    self->ac_ = nullptr;
    return self->dropLink(ac->errstr);
  }
  self->linked_ = true;
}

void Connection::onDisconnect(const redisAsyncContext* ac, int status) {
  auto* self = static_cast<Connection*>(ac->data);
  self->ac_ = nullptr;
  self->linked_ = false;
  self->dropLink(status == REDIS_OK ? "connection closed" : ac->errstr);
  self->subscriptionLost();  // when hiredis has not said so through the subscription itself
}

void Connection::onReply(redisAsyncContext*, void* reply, void* privdata) {
  std::unique_ptr<std::shared_ptr<Pending>> owned(static_cast<std::shared_ptr<Pending>*>(privdata));
  Pending& p = **owned;
  --p.owner->pending_;
  p.reply = convert(static_cast<const redisReply*>(reply));
  if (reply) p.owner->markUp();
  p.timer.cancel();
}

// hiredis calls a subscription's callback for its confirmation, for every message, and once with
// no reply when the context goes (then the subscription is gone).
void Connection::onSubscription(redisAsyncContext*, void* reply, void* privdata) {
  auto* self = static_cast<Connection*>(privdata);
  Reply r = convert(static_cast<const redisReply*>(reply));
  if (reply) self->markUp();
  if (std::shared_ptr<Pending> p = self->confirmation_;
      p && (r.err || (!r.items.empty() && r.items[0] == "subscribe"))) {
    self->confirmation_.reset();
    --self->pending_;
    p->reply = std::move(r);
    p->timer.cancel();
    return;
  }
  if (!reply) return self->subscriptionLost();
  if (self->onMessage_ && r.items.size() == 3 && r.items[0] == "message") self->onMessage_(r);
}

void Connection::subscriptionLost() {
  MessageHandler handler = std::move(onMessage_);
  onMessage_ = nullptr;
  if (handler && !closing_) handler(Reply{.err = util::Error::New("redis: subscription lost")});
}

asio::awaitable<Reply> Connection::Command(std::vector<std::string> args) { return send(std::move(args), false); }

asio::awaitable<util::Error> Connection::Subscribe(std::string channel, MessageHandler onMessage) {
  std::vector<std::string> command = {"SUBSCRIBE", std::move(channel)};  // GCC: no braced list in co_await
  Reply confirmed = co_await send(std::move(command), true);
  if (!confirmed.err) {
    onMessage_ = std::move(onMessage);
    co_return util::Error();
  }
  // Unconfirmed: start afresh rather than leave a subscription that may yet be confirmed (freeing the
  // context tells the confirmation, and counts it done).
  if (ac_) {
    redisAsyncContext* ac = ac_;
    ac_ = nullptr;
    redisAsyncFree(ac);
  }
  co_return confirmed.err;
}

asio::awaitable<Reply> Connection::send(std::vector<std::string> args, bool subscribe) {
  if (!ac_ && util::Clock::now() - lastAttempt_ >= settings_.reconnectGap) connect();
  if (!ac_) co_return Reply{.err = util::Error::New("redis: not connected")};
  if (pending_ >= settings_.maxPending)
    co_return Reply{.err = util::Error::New("redis: too many commands awaiting replies")};
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : args) argv.push_back(a.data()), lens.push_back(a.size());
  auto pending = std::make_shared<Pending>(loop_);
  pending->owner = this;
  // A subscription's callback outlives its first reply: it is told about the connection instead.
  void* privdata = subscribe ? static_cast<void*>(this) : new std::shared_ptr<Pending>(pending);
  if (redisAsyncCommandArgv(ac_, subscribe ? onSubscription : onReply, privdata, static_cast<int>(argv.size()),
                            argv.data(), lens.data()) != REDIS_OK) {
    if (!subscribe) delete static_cast<std::shared_ptr<Pending>*>(privdata);
    co_return Reply{.err = util::Error::New("redis: connection closing")};
  }
  if (subscribe) confirmation_ = pending;
  ++pending_;
  pending->timer.expires_after(settings_.replyLimit);
  co_await pending->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  if (pending->reply) co_return std::move(*pending->reply);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.replyLimit).count();
  if (!linked_ && ac_) {
    // Still connecting after a whole reply limit: give the attempt up; the next starts afresh.
    redisAsyncFree(ac_);
    ac_ = nullptr;
    dropLink("connect took longer than " + std::to_string(ms) + " ms");
  } else {
    dropLink("no reply within " + std::to_string(ms) + " ms");
  }
  co_return Reply{.err = util::Error::Format("redis: no reply within %lld ms", static_cast<long long>(ms))};
}

}  // namespace redis

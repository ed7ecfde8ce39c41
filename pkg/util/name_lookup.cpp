/*
 * Resolves a host name by running one c-ares channel on an Asio executor. LookupHost answers a
 * numeric host at once; otherwise it starts the lookup, suspends on a timer set to the deadline,
 * closes the channel and turns the recorded status and addresses into a result. Meanwhile c-ares
 * names the sockets it wants watched, a ready socket leads to ares_process_fd, and that may call
 * back with new socket interests or with the answer, which cancels the timer. The handlers share
 * the channel, the watches and the done flag without a lock, so they must not run concurrently.
 */
#include "pkg/util/name_lookup.h"

#include <ares.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdlib>
#include <map>
#include <mutex>
#include "pkg/util/asio_compat.h"

#include "pkg/util/socket_watch.h"
#include "pkg/util/tcp_conn.h"

namespace util {
namespace {

using Addresses = std::vector<asio::ip::address>;

// One c-ares channel and the socket waits and timer that drive it. Every handler holds the lookup
// by a shared or weak reference, so none outlives it; all of them run on the one executor.
class AresLookup : public std::enable_shared_from_this<AresLookup> {
 public:
  AresLookup(asio::any_io_executor executor, Clock::time_point deadline)
      : executor_(executor), retry_(executor), wake_(executor, deadline) {}
  // Covers a lookup whose Start failed, which LookupHost drops without calling Close; after a
  // Close it does nothing.
  ~AresLookup() { Close(); }

  Error Start(const std::string& host) {
    // ares_library_init is not thread-safe, and lookups on different executors may start at the
    // same moment.
    static std::once_flag initialised;
    std::call_once(initialised, [] { ares_library_init(ARES_LIB_INIT_ALL); });
    ares_options options{};
    options.sock_state_cb = &AresLookup::onSocketState;
    options.sock_state_cb_data = this;
    if (int rc = ares_init_options(&channel_, &options, ARES_OPT_SOCK_STATE_CB); rc != ARES_SUCCESS) {
      channel_ = nullptr;
      return Error::New(ares_strerror(rc));
    }
    if (const char* servers = std::getenv(kNameServersVariable); servers && *servers) {
      if (int rc = ares_set_servers_ports_csv(channel_, servers); rc != ARES_SUCCESS)
        return Error::New(ares_strerror(rc));
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // May call onResult before it returns, for instance for a name in the hosts file; done_ is
    // then set and scheduleRetry does nothing.
    ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, &AresLookup::onResult, this);
    scheduleRetry();
    return {};
  }

  // Waits for the answer or the deadline, whichever comes first.
  asio::awaitable<bool> Finished() {
    // If onResult ran inside Start, its cancel found no wait to end, and waiting now would last
    // until the deadline. as_tuple makes the cancellation a value instead of an exception; done_
    // alone tells an answer from a timeout.
    if (!done_) co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return done_;
  }

  int Status() const { return status_; }
  const Addresses& Answer() const { return addresses_; }

  // Stops the waits while c-ares still owns the sockets open, then frees the channel (which ends a
  // pending lookup with ARES_EDESTRUCTION).
  void Close() {
    if (!channel_) return;
    for (auto& [fd, watch] : watches_) watch->socket.Release();
    watches_.clear();
    retry_.cancel();
    // ares_destroy calls back into this object, so channel_ is cleared first: onSocketState then
    // adds no watch, and arm is not reached from the destructor, where shared_from_this would
    // throw.
    ares_channel channel = channel_;
    channel_ = nullptr;
    ares_destroy(channel);
  }

 private:
  struct Watch {
    explicit Watch(asio::any_io_executor ex, ares_socket_t fd, uint64_t id) : socket(ex, fd), id(id) {}
    SocketWatch socket;
    // Tells this watch from a later one on the same descriptor number: if socket 7 closes and a
    // new socket gets 7, a late handler of the old watch finds another id and returns.
    uint64_t id;
    bool read = false, write = false, readPending = false, writePending = false;
  };

  static void onSocketState(void* data, ares_socket_t fd, int readable, int writable) {
    auto* self = static_cast<AresLookup*>(data);
    auto it = self->watches_.find(fd);
    if (!readable && !writable) {  // c-ares is about to close it: stop watching while it is open
      if (it != self->watches_.end()) {
        it->second->socket.Release();
        self->watches_.erase(it);
      }
      return;
    }
    if (!self->channel_) return;
    if (it == self->watches_.end())
      it = self->watches_.emplace(fd, std::make_unique<Watch>(self->executor_, fd, ++self->lastWatchId_)).first;
    it->second->read = readable;
    it->second->write = writable;
    self->arm(fd);
  }

  static void onResult(void* arg, int status, int, ares_addrinfo* result) {
    auto* self = static_cast<AresLookup*>(arg);
    self->status_ = status;
    for (auto* node = result ? result->nodes : nullptr; node; node = node->ai_next) {
      if (node->ai_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
        // ntohl because address_v4 takes host order: bytes 7f 00 00 01 become 0x7f000001,
        // 127.0.0.1. The v6 bytes are copied in network order as they are.
        self->addresses_.push_back(asio::ip::address_v4(ntohl(in->sin_addr.s_addr)));
      } else if (node->ai_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
        asio::ip::address_v6::bytes_type bytes;
        std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr), bytes.begin());
        self->addresses_.push_back(asio::ip::address_v6(bytes));
      }
    }
    if (result) ares_freeaddrinfo(result);
    self->done_ = true;
    self->wake_.cancel();
  }

  // Each wait fires once, so this runs again after every event; the pending flags keep it to one
  // outstanding wait per direction.
  void arm(ares_socket_t fd) {
    Watch& w = *watches_.at(fd);
    auto wait = [&](SocketWatch::Kind type, bool& pending) {
      pending = true;
      w.socket.AsyncWait(type, [self = shared_from_this(), fd, id = w.id, type](std::error_code ec) {
        if (ec || !self->channel_) return;  // released or closed: the watch may be gone
        auto it = self->watches_.find(fd);
        if (it == self->watches_.end() || it->second->id != id) return;
        bool reading = type == SocketWatch::Kind::Read;
        (reading ? it->second->readPending : it->second->writePending) = false;
        // This can call onSocketState and erase the watch, so the pending flag is cleared
        // beforehand and afterProcess looks fd up again instead of using the iterator.
        ares_process_fd(self->channel_, reading ? fd : ARES_SOCKET_BAD, reading ? ARES_SOCKET_BAD : fd);
        self->afterProcess(fd);
      });
    };
    if (w.read && !w.readPending) wait(SocketWatch::Kind::Read, w.readPending);
    if (w.write && !w.writePending) wait(SocketWatch::Kind::Write, w.writePending);
  }

  void afterProcess(ares_socket_t fd) {
    if (!channel_) return;
    if (watches_.count(fd)) arm(fd);
    scheduleRetry();
  }

  // c-ares resends or gives up on a server when its own timeout passes.
  void scheduleRetry() {
    if (!channel_ || done_) return;
    timeval tv;
    // Null means no query is pending, so there is no timeout to wait for.
    if (!ares_timeout(channel_, nullptr, &tv)) return;
    // Setting a new expiry cancels the previous wait, whose handler then returns on its error.
    retry_.expires_after(std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec));
    retry_.async_wait([weak = weak_from_this()](std::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || !self->channel_) return;
      // With no socket given, c-ares handles only its expired timeouts.
      ares_process_fd(self->channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      self->scheduleRetry();
    });
  }

  asio::any_io_executor executor_;
  ares_channel channel_ = nullptr;
  std::map<ares_socket_t, std::unique_ptr<Watch>> watches_;
  uint64_t lastWatchId_ = 0;
  asio::steady_timer retry_;
  asio::steady_timer wake_;  // expires at the deadline; cancelled by the answer
  bool done_ = false;
  int status_ = ARES_ENOTFOUND;
  Addresses addresses_;
};

std::string lookupFailure(int status) {
  if (status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_ENONAME)
    return SystemErrorText(asio::error::host_not_found);
  std::string text = ares_strerror(status);
  // Lowercased to read on after "lookup HOST: "; the cast is needed because tolower is undefined
  // for negative char values.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

asio::awaitable<Result<std::vector<asio::ip::address>>> LookupHost(asio::any_io_executor executor, std::string host,
                                                                   Clock::time_point deadline) {
  using R = Result<Addresses>;
  std::error_code numeric;
  auto address = asio::ip::make_address(host, numeric);
  if (!numeric) co_return R{{address}, {}};

  auto lookup = std::make_shared<AresLookup>(executor, deadline);
  if (Error err = lookup->Start(host)) co_return R{{}, Error::New("lookup " + host + ": " + err.Text())};
  // Read before Close, because ending a pending lookup runs onResult, which sets done_ as well.
  bool answered = co_await lookup->Finished();
  lookup->Close();
  if (!answered) co_return R{{}, Error::WrapText(ErrDeadlineExceeded, "lookup " + host + ": i/o timeout")};
  if (lookup->Status() != ARES_SUCCESS || lookup->Answer().empty())
    co_return R{{}, Error::New("lookup " + host + ": " + lookupFailure(lookup->Status()))};
  co_return R{lookup->Answer(), {}};
}

}  // namespace util

// Name lookups and the dial limit, against a DNS server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>
#include <filesystem>
#include <optional>

#include "pkg/util/dial.h"
#include "pkg/util/name_lookup.h"
#include "tests/support/fake_dns.h"

namespace util {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeDns;

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// A listener on 127.0.0.1 that never accepts; closes on destruction.
class Listener {
 public:
  explicit Listener(int backlog) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, backlog);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
};

// A loopback port whose accept queue is full: the kernel drops further handshakes, so a dial to it
// hangs in connect until its limit.
class FullBacklog : public Listener {
 public:
  FullBacklog() : Listener(0) {
    sockaddr_in a = loopback(Port());
    for (int& fd : fillers_) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    usleep(50 * 1000);  // let the fillers' handshakes land in the queue
  }
  ~FullBacklog() {
    for (int fd : fillers_) close(fd);
  }

 private:
  int fillers_[2] = {-1, -1};
};

class NameLookup : public ::testing::Test {
 protected:
  NameLookup() { setenv(kNameServersVariable, dns.Address().c_str(), 1); }
  ~NameLookup() override { unsetenv(kNameServersVariable); }

  // Runs `op` on the one-thread context, noting how long after the start it finished.
  template <typename T>
  void start(asio::awaitable<T> op, std::optional<T>& result, Clock::duration& took) {
    asio::co_spawn(io, std::move(op), [&result, &took, begin = Clock::now()](std::exception_ptr, T value) {
      result = std::move(value);
      took = Clock::now() - begin;
    });
  }

  FakeDns dns{{{"fast.test", {"127.0.0.1"}}, {"slow.test", {"127.0.0.1", 400ms}}, {"never.test", {}}}};
  asio::io_context io;  // one thread: the executor runs one handler at a time, as a strand does
};

TEST_F(NameLookup, Answers) {
  struct Case {
    std::string host;
    std::string address;  // expected among the answers; empty: an error
    std::string error;
    int queries;  // reaching the DNS server
  } cases[] = {
      {"fast.test", "127.0.0.1", "", 1},
      {"localhost", "127.0.0.1", "", 0},  // /etc/hosts comes first
      {"10.1.2.3", "10.1.2.3", "", 0},    // numeric: no lookup at all
      {"nx.test", "", "lookup nx.test: host not found (authoritative)", 0},
  };
  for (const auto& c : cases) {
    std::optional<Result<std::vector<asio::ip::address>>> r;
    Clock::duration took{};
    start(LookupHost(io.get_executor(), c.host, Clock::now() + 2s), r, took);
    io.restart();
    io.run();
    ASSERT_TRUE(r) << c.host;
    EXPECT_EQ(r->err.Text(), c.error) << c.host;
    if (!c.address.empty()) {
      bool found = false;
      for (const auto& a : r->value) found |= a.to_string() == c.address;
      EXPECT_TRUE(found) << c.host;
    }
    if (c.queries) EXPECT_GE(dns.Queries(c.host), c.queries) << c.host;
    EXPECT_LT(took, 1s) << c.host;
  }
}

TEST_F(NameLookup, SlowNameDoesNotHoldUpAnother) {
  std::optional<Result<std::vector<asio::ip::address>>> never, fast;
  Clock::duration neverTook{}, fastTook{};
  start(LookupHost(io.get_executor(), "never.test", Clock::now() + 1500ms), never, neverTook);
  start(LookupHost(io.get_executor(), "fast.test", Clock::now() + 1500ms), fast, fastTook);
  io.run();
  ASSERT_TRUE(never && fast);
  EXPECT_FALSE(fast->err) << fast->err.Text();
  EXPECT_LT(fastTook, 500ms);
  EXPECT_TRUE(never->err.Is(ErrDeadlineExceeded));
  EXPECT_EQ(never->err.Text(), "lookup never.test: i/o timeout");
  EXPECT_GE(neverTook, 1400ms);
  EXPECT_LT(neverTook, 2500ms);
  EXPECT_GE(dns.Queries("never.test"), 1);
}

TEST_F(NameLookup, DialLimitCoversLookupAndConnect) {
  FullBacklog hanging;
  Listener listening(8);
  std::string open = std::to_string(listening.Port()), hang = std::to_string(hanging.Port());

  struct Case {
    std::string address;
    std::string error;  // empty: connected
    Clock::duration atLeast, below;
  } cases[] = {
      {"slow.test:" + open, "", 300ms, 1s},
      {"slow.test:" + hang, "dial tcp slow.test:" + hang + ": i/o timeout", 900ms, 1500ms},  // 0.4 s lookup + connect
      {"never.test:" + open, "dial tcp never.test:" + open + ": i/o timeout", 900ms, 1500ms},
      {"nx.test:" + open, "dial tcp nx.test:" + open + ": lookup nx.test: host not found (authoritative)", 0s, 500ms},
  };
  for (const auto& c : cases) {
    std::optional<Result<std::shared_ptr<TcpConn>>> r;
    Clock::duration took{};
    start(DialTimeout(io.get_executor(), c.address, 1s), r, took);
    io.restart();
    io.run();
    ASSERT_TRUE(r) << c.address;
    EXPECT_EQ(r->err.Text(), c.error) << c.address;
    EXPECT_EQ(r->value != nullptr, c.error.empty()) << c.address;
    EXPECT_GE(took, c.atLeast) << c.address;
    EXPECT_LT(took, c.below) << c.address;
  }
}

// Lookups cut short by their deadline close their sockets and free their channels (ASan checks the
// memory, the descriptor count the sockets).
TEST_F(NameLookup, CancelledLookupsLeaveNothingBehind) {
  std::optional<Result<std::vector<asio::ip::address>>> warmUp;  // the context opens its reactor's descriptors once
  Clock::duration warmUpTook{};
  start(LookupHost(io.get_executor(), "fast.test", Clock::now() + 1s), warmUp, warmUpTook);
  io.run();
  io.restart();
  size_t before = openDescriptors();
  std::vector<std::optional<Result<std::vector<asio::ip::address>>>> results(20);
  std::vector<Clock::duration> took(results.size());
  for (size_t i = 0; i < results.size(); ++i)
    start(LookupHost(io.get_executor(), "never.test", Clock::now() + std::chrono::milliseconds(20 + 10 * i)),
          results[i], took[i]);
  io.run();
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->err.Is(ErrDeadlineExceeded)) << r->err.Text();
  }
  EXPECT_GE(dns.Queries("never.test"), 1);
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace util

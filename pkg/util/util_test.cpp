#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "pkg/util/base64.h"
#include "pkg/util/dial.h"
#include "pkg/util/listen.h"
#include "pkg/util/logger.h"
#include "pkg/util/runtime.h"
#include "pkg/util/tcp_conn.h"
#include "pkg/util/test_env.h"

namespace util {
namespace {

using namespace std::chrono_literals;

TEST(Errors, WrapKeepsTheCauseVisible) {
  Error sentinel = Error::New("i/o timeout");
  Error wrapped = Error::Wrap(Error::Wrap(sentinel, "read: "), "socks: %s - ", "step");
  EXPECT_EQ(wrapped.Text(), "socks: step - read: i/o timeout");
  EXPECT_TRUE(wrapped.Is(sentinel));
  EXPECT_FALSE(Error::New("i/o timeout").Is(sentinel)) << "identity, not text";
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().Text(), "");
}

TEST(Base64, RawStandard) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"Zg", std::string("f")},
      {"Zm8", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9v\r\nYg", std::string("foob")},
      {"Zg==", std::nullopt},
      {"Z", std::nullopt},
      {"Zm-v", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = DecodeRawStdBase64(c.text);
    ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.text;
    if (got) EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  auto round =
      DecodeRawStdBase64(EncodeRawStdBase64(std::span(reinterpret_cast<const uint8_t*>(all.data()), all.size())));
  ASSERT_TRUE(round);
  EXPECT_EQ(std::string(round->begin(), round->end()), all);
}

TEST(Addresses, SplitHostPort) {
  struct Case {
    std::string in, host, port, error;
  } cases[] = {
      {"localhost:32101", "localhost", "32101", ""},
      {":32101", "", "32101", ""},
      {"[::1]:80", "::1", "80", ""},
      {"::1:80", "", "", "address ::1:80: too many colons in address"},
      {"nohost", "", "", "address nohost: missing port in address"},
  };
  for (const auto& c : cases) {
    std::string host, port;
    Error err = SplitHostPort(c.in, host, port);
    EXPECT_EQ(err.Text(), c.error) << c.in;
    if (!err) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST(Logger, LineLayoutAndLevels) {
  // A temporary file stands for stderr: open_memstream is POSIX's only.
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    defaultLogger log(out);
    log.SetLabel("[socks5] ");
    log.Debugf("hidden %d", 1);
    log.Infof("local listen addr %s", "localhost:32101");
    log.SetDebug(true);
    log.Debugf("shown");
    log.Log(Level::Error, "100% verbatim");
  }
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  std::regex line(R"(\[socks5\] \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} \[(info|debug|error)\] .*)");
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << text;
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_NE(lines[0].find("[info] local listen addr localhost:32101"), std::string::npos);
  EXPECT_NE(lines[1].find("[debug] shown"), std::string::npos);
  EXPECT_NE(lines[2].find("[error] 100% verbatim"), std::string::npos);
}

TEST(Logger, StampSaysItsZone) {
  const char* before = std::getenv("TZ");
  std::string saved = before ? before : "";
  struct Case {
    const char* tz;
    const char* offset;
  } cases[] = {{"UTC0", "+00:00"}, {"IST-5:30", "+05:30"}, {"EST5", "-05:00"}};
  for (const Case& c : cases) {
    testing::SetEnv("TZ", c.tz);
    tzset();
    std::string stamp = LogTimestamp();
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})"))) << stamp;
    EXPECT_TRUE(stamp.ends_with(c.offset)) << c.tz << ": " << stamp;
  }
  if (before)
    testing::SetEnv("TZ", saved.c_str());
  else
    testing::UnsetEnv("TZ");
  tzset();
}

TEST(Logger, MaskHidesSecrets) {
  EXPECT_EQ(MaskSecret(""), "");
  EXPECT_EQ(MaskSecret("short"), "*****");
  std::string token = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(MaskSecret(token).find("ghijklmnop"), std::string::npos);
}

TEST(Logger, QuoteKeepsOutsideTextOnOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "\"plain text\""},
      {"a\n2026/01/01 00:00:00 [info] {\"forged\":1}", "\"a\\n2026/01/01 00:00:00 [info] {\\\"forged\\\":1}\""},
      {std::string("nul\0cr\r\x1b[2J", 11), "\"nul\\x00cr\\r\\x1b[2J\""},
      {"back\\slash\ttab \xc3\xa9", "\"back\\\\slash\\ttab \\xc3\\xa9\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quote(text), quoted) << text;
}

// A connected loopback pair on a runtime, for the deadline behaviour of real sockets.
class TcpPair : public ::testing::Test {
 protected:
  template <typename F>
  auto run(F f) {
    return asio::co_spawn(strand, f(), asio::use_future).get();
  }

  void SetUp() override {
    auto listener = Listen(rt.Context(), "127.0.0.1:0");
    ASSERT_FALSE(listener.err);
    int port = listener.value->local_endpoint().port();
    auto accepted = std::async(std::launch::async, [&] { return listener.value->accept(); });
    auto dialed = run([&]() -> asio::awaitable<Result<std::shared_ptr<TcpConn>>> {
      co_return co_await DialTimeout(co_await asio::this_coro::executor, "127.0.0.1:" + std::to_string(port), 1s);
    });
    ASSERT_FALSE(dialed.err);
    client = dialed.value;
    peer = std::make_unique<asio::ip::tcp::socket>(accepted.get());
  }

  Runtime rt{2};
  asio::strand<asio::io_context::executor_type> strand = rt.NewStrand();
  std::shared_ptr<TcpConn> client;
  std::unique_ptr<asio::ip::tcp::socket> peer;
};

TEST_F(TcpPair, DeadlineEndsOnlyThePendingRead) {
  auto started = Clock::now();
  auto r = run([&]() -> asio::awaitable<IoResult> {
    client->SetReadDeadline(After(50ms));
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  auto took = Clock::now() - started;
  EXPECT_TRUE(r.err.Is(ErrDeadlineExceeded)) << r.err.Text();
  EXPECT_NE(r.err.Text().find("i/o timeout"), std::string::npos);
  EXPECT_GE(took, 45ms);
  EXPECT_LT(took, 1s);

  // Writes still work, and once the deadline is removed reads work again.
  auto w = run([&]() -> asio::awaitable<IoResult> {
    std::string msg = "still open";
    co_return co_await client->Write(std::span(reinterpret_cast<uint8_t*>(msg.data()), msg.size()));
  });
  EXPECT_FALSE(w.err);
  asio::write(*peer, asio::buffer(std::string("pong")));
  auto again = run([&]() -> asio::awaitable<IoResult> {
    client->SetReadDeadline(std::nullopt);
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_FALSE(again.err) << again.err.Text();
  EXPECT_EQ(again.n, 4u);
}

TEST_F(TcpPair, DeadlineSetWhileAReadWaitsCutsIt) {
  auto r = run([&]() -> asio::awaitable<IoResult> {
    asio::steady_timer later(co_await asio::this_coro::executor, 30ms);
    later.async_wait([this](std::error_code) { client->SetReadDeadline(After(20ms)); });
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_TRUE(r.err.Is(ErrDeadlineExceeded)) << r.err.Text();
}

// One deadline serves every read until it changes: a read before it gets its data, a read waiting at it is cut,
// one after it fails at once, and a new deadline lets a read wait for its data again.
TEST_F(TcpPair, OneDeadlineServesSeveralReads) {
  asio::write(*peer, asio::buffer(std::string("first")));
  auto started = Clock::now();
  auto [first, second] = run([&]() -> asio::awaitable<std::pair<IoResult, IoResult>> {
    client->SetReadDeadline(After(80ms));
    std::array<uint8_t, 8> buf{};
    IoResult data = co_await client->Read(buf);
    IoResult cut = co_await client->Read(buf);  // nothing more comes
    co_return std::pair{data, cut};
  });
  auto took = Clock::now() - started;
  EXPECT_FALSE(first.err) << first.err.Text();
  EXPECT_EQ(first.n, 5u);
  EXPECT_TRUE(second.err.Is(ErrDeadlineExceeded)) << second.err.Text();
  EXPECT_GE(took, 75ms);
  EXPECT_LT(took, 1s);

  auto after = run([&]() -> asio::awaitable<IoResult> {
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_TRUE(after.err.Is(ErrDeadlineExceeded)) << after.err.Text();

  auto renewed = run([&]() -> asio::awaitable<IoResult> {
    client->SetReadDeadline(After(2s));
    asio::steady_timer later(co_await asio::this_coro::executor, 30ms);
    later.async_wait([this](std::error_code) { asio::write(*peer, asio::buffer(std::string("late"))); });
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_FALSE(renewed.err) << renewed.err.Text();
  EXPECT_EQ(renewed.n, 4u);
}

TEST_F(TcpPair, PassedDeadlineFailsAtOnceAndCloseEndsReads) {
  auto r = run([&]() -> asio::awaitable<IoResult> {
    client->SetReadDeadline(Clock::now() - 1s);
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_TRUE(r.err.Is(ErrDeadlineExceeded));

  auto closed = run([&]() -> asio::awaitable<IoResult> {
    client->SetReadDeadline(std::nullopt);
    asio::steady_timer later(co_await asio::this_coro::executor, 20ms);
    later.async_wait([this](std::error_code) { client->Close(); });
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_TRUE(closed.err.Is(ErrClosed)) << closed.err.Text();
}

TEST_F(TcpPair, PeerCloseIsEndOfStream) {
  peer->close();
  auto r = run([&]() -> asio::awaitable<IoResult> {
    std::array<uint8_t, 8> buf{};
    co_return co_await client->Read(buf);
  });
  EXPECT_TRUE(r.err.Is(ErrEOF)) << r.err.Text();
}

// Small reads take what the socket holds ahead of time; whatever the sizes asked, the bytes come out whole and in
// order, a waiter learns that bytes held ahead are there, and the end of stream follows the last of them.
TEST_F(TcpPair, BytesReadAheadComeOutInOrder) {
  std::string sent = "greeting";
  asio::write(*peer, asio::buffer(sent));
  auto first = run([&]() -> asio::awaitable<std::string> {
    uint8_t byte = 0;
    IoResult r = co_await client->Read(std::span(&byte, 1));
    EXPECT_FALSE(r.err) << r.err.Text();
    // The socket is empty now; the rest of the greeting is held ahead, and a waiter must not wait for more.
    client->SetReadDeadline(After(300ms));
    Error waited = co_await client->WaitReadable();
    EXPECT_FALSE(waited) << waited.Text();
    client->SetReadDeadline(std::nullopt);
    co_return std::string(1, static_cast<char>(byte));
  });
  for (int i = 0; sent.size() < 200000; ++i) sent += std::to_string(i) + ",";
  asio::write(*peer, asio::buffer(sent.substr(8)));
  peer->shutdown(asio::socket_base::shutdown_send);
  auto rest = run([&]() -> asio::awaitable<std::string> {
    std::string out;
    const size_t sizes[] = {3, 2, 65536, 7, 1023, 1024, 5, 100000};
    std::vector<uint8_t> buf(100000);
    for (int turn = 0;; ++turn) {
      IoResult r = co_await client->Read(std::span(buf.data(), sizes[turn % std::size(sizes)]));
      out.append(reinterpret_cast<const char*>(buf.data()), r.n);
      if (r.err) {
        EXPECT_TRUE(r.err.Is(ErrEOF)) << r.err.Text();
        co_return out;
      }
    }
  });
  const std::string got = first + rest;
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

// The read completes and the deadline expires in the same turn of the loop; the reader drops the
// connection before the expiry runs, which must then leave the connection alone.
TEST(TcpConnDeadline, ExpiryQueuedBehindACompletedReadOutlivesTheConnection) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  asio::ip::tcp::socket mine(io);
  mine.connect(acceptor.local_endpoint());
  asio::ip::tcp::socket peer = acceptor.accept();
  auto conn = std::make_shared<TcpConn>(std::move(mine));
  bool readEnded = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        std::array<uint8_t, 8> buf{};
        conn->SetReadDeadline(After(20ms));
        co_await conn->Read(buf);  // the data, or the passed deadline
        readEnded = true;
        conn.reset();  // the last reference
      },
      asio::detached);
  io.poll();  // the read is pending now
  asio::write(peer, asio::buffer(std::string("data")));
  std::this_thread::sleep_for(60ms);  // both the data and the expiry are ready
  for (int i = 0; i < 100 && io.poll() > 0;) ++i;
  EXPECT_TRUE(readEnded);
  EXPECT_EQ(conn, nullptr);
}

TEST(Dial, RefusedAndTimedOut) {
  Runtime rt{1};
  auto listener = Listen(rt.Context(), "127.0.0.1:0");
  int port = listener.value->local_endpoint().port();
  listener.value->close();
  auto r =
      asio::co_spawn(rt.Context(), DialTimeout(rt.Context().get_executor(), "127.0.0.1:" + std::to_string(port), 1s),
                     asio::use_future)
          .get();
  EXPECT_EQ(r.err.Text(), "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");

  auto bad =
      asio::co_spawn(rt.Context(), DialTimeout(rt.Context().get_executor(), "no-port", 1s), asio::use_future).get();
  EXPECT_EQ(bad.err.Text(), "dial tcp address no-port: missing port in address");
}

// A connect that completes in the same reactor round as the limit's timer: the dial returns and
// frees its watchdog before the timer's handler runs, which must find nothing to touch (ASan).
TEST(Dial, EndingAsTheLimitPassesLeavesNoTimerBehind) {
  asio::io_context io;
  auto listener = Listen(io, "127.0.0.1:0");
  std::string address = "127.0.0.1:" + std::to_string(listener.value->local_endpoint().port());
  int connected = 0, timedOut = 0;
  for (int i = 0; i < 20; ++i) {
    asio::co_spawn(io, DialTimeout(io.get_executor(), address, 0s),
                   [&](std::exception_ptr, Result<std::shared_ptr<TcpConn>> r) {
                     ++(r.value ? connected : timedOut);
                     if (r.value) r.value->Close();
                   });
    io.restart();
    io.run();
  }
  EXPECT_EQ(connected + timedOut, 20);
}

TEST(Listen, BusyAddressIsAnError) {
  Runtime rt{1};
  auto first = Listen(rt.Context(), "127.0.0.1:0");
  ASSERT_FALSE(first.err);
  std::string addr = "127.0.0.1:" + std::to_string(first.value->local_endpoint().port());
  auto second = Listen(rt.Context(), addr);
  EXPECT_EQ(second.err.Text(), "listen tcp " + addr + ": bind: address already in use");
}

}  // namespace
}  // namespace util

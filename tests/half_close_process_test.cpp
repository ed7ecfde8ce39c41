// TCP's half-close carried end to end through strell's listener and the tunnel, with either cipher:
// an application that ends its sending side still gets the whole answer, and the other way round.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

// Reads `fd` to its end of stream; the bytes read (at most 10 s).
std::string readToEnd(int fd) {
  // The limit applies to each recv. A time-out, an error and the real end of stream all leave the
  // loop below the same way, with whatever was read so far.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  return got;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE that would kill the test process. A failure ends
// the loop silently and shows up later as a size mismatch in runCases.
void sendAll(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// The zero linger time makes the later close of `fd` drop the connection with a reset. This
// function does not close `fd` itself; the shutdown ends both directions before then.
void resetNow(int fd) {
  linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  shutdown(fd, SHUT_RDWR);
}

// The two functions are the two ends of one session and run at the same time, so each may block
// waiting for the other.
struct Case {
  const char* name;
  std::function<void(int fd, std::string& targetGot)> target;  // serves one connection
  std::function<std::string(Socket& app)> application;          // returns what the application received
  std::string applicationGets;                                 // expected; "" with `targetGets` only
  size_t targetGets;                                           // bytes the target must have read
  bool cleanRecords;                                           // no error in strell's record
};

// Must stay above kCases, whose entries copy it: statics in one file are initialised in the order
// they are defined.
const std::string kLarge = TargetServer::Pattern(10 * 1024 * 1024);

const Case kCases[] = {
    {"half-close, then an answer after end of input",
     [](int fd, std::string& got) {
       // The answer can be sent only once the end of input has crossed the tunnel, and the count
       // in it shows that no byte was lost on the way: 1000 sent gives "read 1000".
       got = readToEnd(fd);
       sendAll(fd, "read " + std::to_string(got.size()));
     },
     [](Socket& app) {
       app.SendAll(std::string(1000, 'q'));
       app.ShutdownWrite();
       return app.RecvAll();
     },
     "read 1000", 1000, true},
    {"half-close, then a large answer 300 ms later",
     [](int fd, std::string& got) {
       got = readToEnd(fd);
       // For this long one direction has ended and the other is quiet. A relay that closed the
       // session at the first end of stream would lose the answer.
       std::this_thread::sleep_for(std::chrono::milliseconds(300));
       sendAll(fd, kLarge);
     },
     [](Socket& app) {
       app.SendAll("GET");
       app.ShutdownWrite();
       return app.RecvAll();
     },
     kLarge, 3, true},
    {"the target ends first, the upload goes on",
     [](int fd, std::string& got) {
       sendAll(fd, "hello");
       shutdown(fd, SHUT_WR);
       got = readToEnd(fd);
     },
     [](Socket& app) {
       // Returns only once the target's shutdown has arrived, so the whole 1 MiB upload travels
       // after the other direction has ended.
       std::string hello = app.RecvAll();  // to the target's end of stream
       app.SendAll(std::string(1 << 20, 'u'));
       app.ShutdownWrite();
       return hello;
     },
     "hello", 1 << 20, true},
    {"both end at once",
     [](int fd, std::string& got) {
       sendAll(fd, "y");
       shutdown(fd, SHUT_WR);
       got = readToEnd(fd);
     },
     [](Socket& app) {
       app.SendAll("x");
       app.ShutdownWrite();
       return app.RecvAll();
     },
     "y", 1, true},
    {"the application resets",
     [](int fd, std::string& got) { got = readToEnd(fd); },
     [](Socket& app) {
       app.SendAll("abc");
       // Gives "abc" time to reach the target; a reset may discard data still under way, and the
       // target must count 3 bytes.
       std::this_thread::sleep_for(std::chrono::milliseconds(200));
       app.Reset();
       return std::string();
     },
     "", 3, false},
    {"the target resets",
     [](int fd, std::string& got) {
       char b[3];
       // MSG_WAITALL holds out for all 3 bytes, so the reset does not come early. A result of -1
       // is raised to 0, since the cast would otherwise make it a huge length.
       got.assign(b, static_cast<size_t>(std::max<ssize_t>(0, recv(fd, b, 3, MSG_WAITALL))));
       resetNow(fd);
     },
     [](Socket& app) {
       app.SendAll("abc");
       return app.RecvAll();
     },
     "", 3, false},
};

void runCases(const std::map<std::string, std::string>& env) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set after `targetGot` is filled and read before it is examined, so this atomic is what makes
    // reading the string from the test's thread valid. Both are declared before `target` because
    // its handler refers to them and they must outlive it.
    std::atomic<bool> served{false};
    std::string targetGot;
    TargetServer target([&](int fd) {
      c.target(fd, targetGot);
      served = true;
    });
    Chain chain({.clientEnv = env, .gatewayEnv = env});
    // Taken after the chain is up, so start-up time does not count towards the 4 s limit below.
    auto started = std::chrono::steady_clock::now();
    {
      Socket app(chain.ProxyPort(), 10000);
      ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
      std::string got = c.application(app);
      EXPECT_EQ(got.size(), c.applicationGets.size());
      EXPECT_TRUE(got == c.applicationGets) << got.substr(0, 100);
    }
    // Polls for up to 200 × 25 ms = 5 s, because the target may still be reading when the
    // application's socket has already closed.
    for (int i = 0; i < 200 && !served; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(served) << "the target never saw its connection end";
    EXPECT_EQ(targetGot.size(), c.targetGets);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "ended as fast as the ends came";
    ASSERT_TRUE(chain.client->WaitForStderr("\"logId\"")) << chain.client->Stderr();
    if (c.cleanRecords) {
      // Each case has a chain of its own, so the first record is this case's session. Joining both
      // error fields checks the two directions at once.
      auto record = SessionRecords(*chain.client).at(0);
      EXPECT_EQ(record["stats"]["inErr"].asString() + record["stats"]["outErr"].asString(), "") << record.toStyledString();
    }
  }
}

TEST(HalfClose, CarriedThroughTheTunnelUnderTheTableCipher) { runCases({}); }

TEST(HalfClose, CarriedThroughTheTunnelUnderTheNextCipher) { runCases({{"strell_next_cipher", "true"}}); }

// A half-closed session in which nothing moves ends at the idle limit.
TEST(HalfClose, AQuietHalfClosedSessionEndsAtTheIdleLimit) {
  TargetServer target([](int fd) {  // reads to the end, then neither answers nor closes for a while
    readToEnd(fd);
    // Longer than the 4 s limit below, so the target's own close cannot be what ends the session
    // in time.
    std::this_thread::sleep_for(std::chrono::seconds(5));
  });
  Chain chain({.clientArgs = {"--idle-timeout", "2"}, .gatewayArgs = {"--idle-timeout", "2"}});
  Socket app(chain.ProxyPort(), 10000);
  ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
  app.SendAll("question");
  app.ShutdownWrite();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(app.RecvAll(), "");
  auto took = std::chrono::steady_clock::now() - started;
  // A little under the 2 s limit, because the idle time runs from the last traffic, which comes
  // slightly before `started` is taken.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(4));
}

}  // namespace
}  // namespace testsupport

// The control endpoint and the exit callback of a running strell, driven over loopback HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "pkg/util/logger.h"
#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

struct Answer {
  int status = -1;  // -1: no answer
  std::string body;
};

// One request to 127.0.0.1:port with the target sent as written; `form` goes as a form body.
Answer Send(int port, const std::string& method, const std::string& target, const std::string& form = "") {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  httplib::Request req;
  req.method = method;
  req.path = target;
  if (!form.empty()) {
    req.body = form;
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
  }
  auto res = client.send(req);
  return res ? Answer{res->status, res->body} : Answer{};
}

// strell (with its gateway) whose control endpoint listens on host:<free port>.
struct Controlled {
  explicit Controlled(ChainOptions options = {}, const std::string& host = "127.0.0.1")
      : port(FreePort()), chain(withControl(std::move(options), host + ":" + std::to_string(port))) {
    if (!WaitForPort(port)) throw std::runtime_error("control endpoint did not start: " + chain.client->Stderr());
  }
  Answer Signal(const std::string& query) { return Send(port, "GET", "/signal?" + query); }
  Process& client() { return *chain.client; }

  int port;
  Chain chain;

 private:
  static ChainOptions withControl(ChainOptions options, const std::string& address) {
    options.clientArgs.insert(options.clientArgs.end(), {"--ctl-addr", address});
    return options;
  }
};

// Opens a session through strell to an echo target and checks that it carries bytes.
bool SessionWorks(Controlled& c, const TargetServer& echo) {
  Socket app(c.chain.ProxyPort());
  if (Socks5Connect(app, echo.Port()).Rep() != 0) return false;
  app.SendAll("ping");
  return app.RecvExactly(4) == "ping";
}

const std::string kNotFound = "404 page not found\n";

ChainOptions withExitCallback(const std::string& url) {
  ChainOptions options;
  options.clientArgs = {"--exit-cb", url};
  return options;
}

TEST(ControlEndpoint, AnswersSignalRequests) {
  const std::string secret = "secret-token-0042";
  struct Case {
    std::string method, target, form;
    int status;
    std::string body;
    bool loggedAsError;
  };
  const Case cases[] = {
      {"GET", "/signal", "", 200, "invalid singal action:", true},
      {"GET", "/signal?action=status", "", 200, "running", false},
      {"GET", "/signal?action=Status", "", 200, "invalid singal action:Status", true},
      {"GET", "/signal?action=reload&token=&openid=u1", "", 200,
       "invalid singal action:reload parmas(token:, openid:u1)", true},
      {"GET", "/signal?action=reload&openid=u%201+2", "", 200,
       "invalid singal action:reload parmas(token:, openid:u 1 2)", true},
      {"GET", "/signal?action=reload&token=" + secret, "", 200,
       "invalid singal action:reload parmas(token:" + util::MaskSecret(secret) + ", openid:)", true},
      {"GET", "/signal?action=status&action=exit", "", 200, "running", false},
      {"POST", "/signal", "action=status", 200, "running", false},
      {"POST", "/signal?action=Status", "action=status", 200, "running", false},  // the body's value comes first
      {"PUT", "/signal", "action=status", 200, "running", false},
      {"DELETE", "/signal?action=status", "", 200, "running", false},
      {"GET", "/signal/", "", 404, kNotFound, false},
      {"GET", "/signal/other?action=status", "", 404, kNotFound, false},
      {"POST", "/signal/", "action=status", 404, kNotFound, false},
      {"GET", "/signals?action=status", "", 404, kNotFound, false},
      {"GET", "/debug/pprof/cmdline", "", 404, kNotFound, false},
      {"GET", "/debug/pprof/other", "", 404, kNotFound, false},
  };
  TargetServer echo(TargetServer::Echo);
  Controlled c;
  for (const Case& k : cases) {
    Answer a = Send(c.port, k.method, k.target, k.form);
    EXPECT_EQ(a.status, k.status) << k.method << " " << k.target;
    EXPECT_EQ(a.body, k.body) << k.method << " " << k.target;
    if (k.loggedAsError) {
      EXPECT_TRUE(c.client().WaitForStderr("[error] " + k.body + "\n")) << k.target;
    }
  }
  EXPECT_TRUE(c.client().Running());
  EXPECT_TRUE(SessionWorks(c, echo)) << "a refused reload leaves the token in use";
  std::string log = c.client().Stderr();
  EXPECT_EQ(Count(log, "set openid:"), 0u) << log;
  EXPECT_EQ(Count(log, secret), 0u) << "token in the log";
  EXPECT_EQ(Count(log, "[warn]"), 0u) << "a loopback control address is not warned about";
}

TEST(ControlEndpoint, QuickReloadsApplyInOrderToTheNextSessions) {
  const std::string first = "token-first-0001", middle = "token-middle-0002", last = "token-last-0003";
  TargetServer echo(TargetServer::Echo);
  ChainOptions options;
  options.acceptedToken = last;
  options.clientToken = first;
  Controlled c(options);
  EXPECT_FALSE(SessionWorks(c, echo)) << "the gateway accepts only the last token";

  EXPECT_EQ(c.Signal("action=reload&openid=u-middle&token=" + middle).body, "got");
  EXPECT_EQ(c.Signal("action=reload&openid=u-last&token=" + last).body, "got");
  ASSERT_TRUE(c.client().WaitForStderr("[info] set openid:", 5s, 2));
  auto applied = c.client().StderrLines("set openid:");
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_NE(applied[0].find("set openid:u-middle token:" + util::MaskSecret(middle)), std::string::npos) << applied[0];
  EXPECT_NE(applied[1].find("set openid:u-last token:" + util::MaskSecret(last)), std::string::npos) << applied[1];
  // The watcher logs a pair just before it swaps it in: allow the next session a moment.
  bool works = false;
  for (int i = 0; i < 5 && !works; ++i, std::this_thread::sleep_for(50ms)) works = SessionWorks(c, echo);
  EXPECT_TRUE(works) << "the sessions after the reloads authenticate with the last pair";

  // Reloads racing for the one-slot queue all get through: none is lost, none blocks for good.
  std::vector<std::thread> senders;
  std::atomic<int> got{0};
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&, i] { got += c.Signal("action=reload&openid=u-race&token=token-race-00" + std::to_string(i)).body == "got"; });
  for (auto& t : senders) t.join();
  EXPECT_EQ(got.load(), 4);
  EXPECT_TRUE(c.client().WaitForStderr("set openid:u-race", 5s, 4));

  for (const Process* p : {c.chain.client.get(), c.chain.gateway.get()}) {
    for (const std::string& token : {first, middle, last, std::string("token-race-00")})
      EXPECT_EQ(Count(p->Stderr(), token), 0u) << "token " << token << " in a log";
  }
}

TEST(ControlEndpoint, IdleConnectionsDoNotHoldUpRequests) {
  Controlled c;
  std::vector<Socket> idle;
  for (int i = 0; i < 16; ++i) idle.emplace_back(c.port);
  Socket halfSent(c.port);
  halfSent.SendAll("GET /signal?action=status HTTP/1.1\r\n");
  EXPECT_EQ(c.Signal("action=status").body, "running") << "answered within the test client's 5 s";
}

// Sends `request` as written on a new connection; the answer's status line and headers ("" when
// the connection closed unanswered).
std::string rawAnswerHead(int port, const std::string& request) {
  Socket s(port);
  s.SendAll(request);
  std::string got;
  for (std::string byte; got.find("\r\n\r\n") == std::string::npos && !(byte = s.RecvExactly(1)).empty();) got += byte;
  return got;
}

int threadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// What a web page in the user's browser, or a program flooding the endpoint, can send. Each row
// is an attack and the status it must get; none may change the client's state.
TEST(ControlEndpoint, RefusesWhatWebPagesAndFloodsSend) {
  TargetServer echo(TargetServer::Echo);
  Controlled c({.clientArgs = {"--ctl-allow-origin", "http://front.example:8080/"}});
  const std::string own = "127.0.0.1:" + std::to_string(c.port);
  auto form = [](const std::string& headers, const std::string& body) {
    return "POST /signal HTTP/1.1\r\n" + headers + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* attack;
    std::string request;
    std::string status;
  };
  const Case cases[] = {
      {"rebound name reloads the token",
       "GET /signal?action=reload&openid=evil&token=evil-token-0001 HTTP/1.1\r\nHost: evil.example:" +
           std::to_string(c.port) + "\r\n\r\n",
       "HTTP/1.1 403"},
      {"foreign Host and Origin", "GET /signal?action=exit HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n\r\n",
       "HTTP/1.1 403"},
      {"cross-origin form posts exit", form("Host: " + own + "\r\nOrigin: http://evil.example\r\n", "action=exit"),
       "HTTP/1.1 403"},
      {"opaque origin posts exit", form("Host: " + own + "\r\nOrigin: null\r\n", "action=exit"), "HTTP/1.1 403"},
      {"image from another site", "GET /signal?action=exit HTTP/1.1\r\nHost: " + own + "\r\nSec-Fetch-Site: cross-site\r\n\r\n",
       "HTTP/1.1 403"},
      {"a 1 GiB form", form("Host: " + own + "\r\n", "action=status").replace(
                           form("Host: " + own + "\r\n", "action=status").find("Content-Length: 13"), 18,
                           "Content-Length: 1073741824") + std::string(64 * 1024, 'a'),
       "HTTP/1.1 413"},
      {"the front end (control row)", "GET /signal?action=status HTTP/1.1\r\nHost: " + own + "\r\n\r\n", "HTTP/1.1 200"},
      {"an allowed origin (control row)", form("Host: " + own + "\r\nOrigin: http://front.example:8080\r\n", "action=status"),
       "HTTP/1.1 200"},
  };
  const long residentBefore = ResidentKiB(c.client().Pid());
  for (const Case& k : cases) {
    auto started = std::chrono::steady_clock::now();
    std::string head = rawAnswerHead(c.port, k.request);
    EXPECT_EQ(head.substr(0, k.status.size()), k.status) << k.attack << "\n" << head;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << k.attack;
  }
  EXPECT_LT(ResidentKiB(c.client().Pid()) - residentBefore, 8 * 1024) << "KiB taken by the requests";
  EXPECT_TRUE(c.client().Running());
  EXPECT_TRUE(SessionWorks(c, echo)) << "the token in use is unchanged";
  const std::string log = c.client().Stderr();
  EXPECT_EQ(Count(log, "set openid:"), 0u) << log;
  EXPECT_EQ(Count(log, "[warn] control request refused"), 5u) << log;
  EXPECT_NE(log.find("Host \"evil.example:" + std::to_string(c.port) + "\" Origin \"\" from 127.0.0.1"), std::string::npos) << log;
}

// Connections past the cap are turned away at once instead of each taking a thread; every
// connection has a time limit, and the answers advertise a short keep-alive.
TEST(ControlEndpoint, ConnectionsAreBoundedInNumberAndTime) {
  Controlled c;
  const pid_t pid = c.client().Pid();
  const int threadsBefore = threadsOf(pid);
  std::string head = rawAnswerHead(c.port, "GET /signal?action=status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_NE(head.find("Keep-Alive: timeout=5, max=100"), std::string::npos) << head;

  auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Socket>> held;
  int busy = 0;
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<Socket>(c.port, 15000));
    if (i >= 64) busy += held.back()->RecvExactly(12) == "HTTP/1.1 503";
  }
  EXPECT_EQ(busy, 300 - 64) << "connections past the 64th are told to come back later";
  EXPECT_LE(threadsOf(pid), threadsBefore + 64 + 2);
  EXPECT_TRUE(c.client().Running());

  int closed = 0;
  for (int i = 0; i < 64; ++i) closed += held[i]->PeerClosed();
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(closed, 64) << "connections that send nothing are closed";
  EXPECT_LT(took, 14s) << "within the request time of 10 s";
  held.clear();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(c.Signal("action=status").body, "running");
}

TEST(ControlEndpoint, NonLoopbackAddressIsServedWithOneWarning) {
  Controlled c({}, "0.0.0.0");
  EXPECT_EQ(c.Signal("action=status").body, "running");
  auto warned = c.client().StderrLines("[warn] ");
  ASSERT_EQ(warned.size(), 1u) << c.client().Stderr();
  EXPECT_NE(warned[0].find("control services on 0.0.0.0:" + std::to_string(c.port) +
                           " have no authentication and are reachable from other hosts"),
            std::string::npos)
      << warned[0];
}

TEST(ControlEndpoint, ListenFailureEndsTheClient) {
  TargetServer occupied(TargetServer::Echo);
  std::string address = "127.0.0.1:" + std::to_string(occupied.Port());
  Process strell({StrellPath(), "-t", "token-0001", "-o", "u1", "-r", "127.0.0.1:1", "-l",
                  "127.0.0.1:" + std::to_string(FreePort()), "--ctl-addr", address});
  EXPECT_EQ(strell.Wait(), 1);
  EXPECT_NE(strell.Stderr().find("listen tcp " + address + ": bind: address already in use"), std::string::npos)
      << strell.Stderr();
}

TEST(ControlDiagnostics, IndexCountersAndAllocatorReport) {
  TargetServer echo(TargetServer::Echo);
  Controlled c;
  auto counters = [&] {
    std::map<std::string, long long> values;
    std::istringstream page(Send(c.port, "GET", "/debug/pprof/counters").body);
    std::string name;
    for (long long value; page >> name;) {
      if (name[0] == '#') std::getline(page, name);
      else if (page >> value) values[name] = value;
    }
    return values;
  };

  Answer index = Send(c.port, "GET", "/debug/pprof/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("href=\"counters\""), std::string::npos) << index.body;
  EXPECT_NE(index.body.find("href=\"malloc\""), std::string::npos) << index.body;
  Answer malloc = Send(c.port, "GET", "/debug/pprof/malloc");
  EXPECT_EQ(malloc.status, 200);
  EXPECT_EQ(malloc.body.rfind("<malloc", 0), 0u) << malloc.body.substr(0, 200);

  {
    Socket app(c.chain.ProxyPort());
    ASSERT_EQ(Socks5Connect(app, echo.Port()).Rep(), 0);
    EXPECT_EQ(counters()["sessions_in_flight"], 1);
    app.SendAll("hello");
    EXPECT_EQ(app.RecvExactly(5), "hello");
  }
  std::map<std::string, long long> after;
  for (int i = 0; i < 100 && after["sessions_served"] < 1; ++i, std::this_thread::sleep_for(50ms)) after = counters();
  EXPECT_EQ(after["sessions_served"], 1);
  EXPECT_EQ(after["sessions_in_flight"], 0);
  EXPECT_GE(after["bytes_in"], 5);
  EXPECT_GE(after["bytes_out"], 5);
  EXPECT_GT(after["threads"], 0);
  EXPECT_GT(after["resident_bytes"], 0);

  for (const std::string& page : {index.body, malloc.body, Send(c.port, "GET", "/debug/pprof/counters").body})
    EXPECT_EQ(page.find("token-accepted-0001"), std::string::npos) << "the command line's token on a page";
}

TEST(ControlExit, WithoutCallbackEndsWithStatusZeroAfterTheAnswer) {
  Controlled c;
  EXPECT_EQ(c.Signal("action=exit").body, "got");
  auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(c.client().Wait(3s), 0);
  auto elapsed = std::chrono::steady_clock::now() - answered;
  EXPECT_GE(elapsed, 50ms) << "the exit waits about 100 ms after the answer";
  EXPECT_LT(elapsed, 1s);
}

// Reads a request's head from fd; its request line.
std::string readRequestLine(int fd) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  return head.substr(0, head.find("\r\n"));
}

TEST(ControlExit, CallbackAnswerIsLoggedAndTheClientExits) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> responses;  // by request target
    std::string logged;
  };
  const std::string target = "/cb?from=strell&a=b+c,d";
  const Case cases[] = {
      {"error status", {{target, "HTTP/1.1 404 Not Found\r\nContent-Length: 12\r\n\r\nno such page"}},
       "[info] exit callback got 404, no such page, <nil>\n"},
      {"body cut short", {{target, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}},
       "[info] exit callback got 200, short, unexpected EOF\n"},
      {"redirect",
       {{target, "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 5\r\n\r\nmoved"},
        {"/final", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nbye"}},
       "[info] exit callback got 200, bye, <nil>\n"},
  };
  for (const Case& k : cases) {
    std::mutex mu;
    std::vector<std::string> requests;
    TargetServer callback([&](int fd) {
      std::string line = readRequestLine(fd);
      std::string path = line.substr(4, line.rfind(' ') - 4);
      {
        std::lock_guard lock(mu);
        requests.push_back(line);
      }
      auto found = k.responses.find(path);
      std::string response = found != k.responses.end() ? found->second : "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n";
      // One request per connection: say so, or a client may send the redirected request on it.
      response.insert(response.find("\r\n") + 2, "Connection: close\r\n");
      send(fd, response.data(), response.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_RDWR);
    });
    Controlled c(withExitCallback("http://127.0.0.1:" + std::to_string(callback.Port()) + target));
    EXPECT_EQ(c.Signal("action=exit").body, "got") << k.name;
    EXPECT_EQ(c.client().Wait(3s), 0) << k.name;
    EXPECT_NE(c.client().Stderr().find(k.logged), std::string::npos) << k.name << "\n" << c.client().Stderr();
    std::lock_guard lock(mu);
    ASSERT_FALSE(requests.empty()) << k.name;
    EXPECT_EQ(requests[0], "GET " + target + " HTTP/1.1") << "the callback is called exactly as configured";
  }
}

TEST(ControlExit, UnreachableCallbackKeepsTheClientRunningUntilItAnswers) {
  int callbackPort = FreePort();
  std::string url = "http://127.0.0.1:" + std::to_string(callbackPort) + "/cb";
  Controlled c(withExitCallback(url));
  const std::string failed = "the main program cannot exit because the " + url + " call failed";
  EXPECT_EQ(c.Signal("action=exit").body, failed);
  EXPECT_TRUE(c.client().WaitForStderr("[error] " + failed + "\n"));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(c.client().Running());
  EXPECT_EQ(c.Signal("action=status").body, "running");

  httplib::Server callback;
  callback.Get("/cb", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  ASSERT_TRUE(callback.bind_to_port("127.0.0.1", callbackPort));
  std::thread serving([&] { callback.listen_after_bind(); });
  EXPECT_EQ(c.Signal("action=exit").body, "got") << "a later exit calls back again";
  EXPECT_EQ(c.client().Wait(3s), 0);
  EXPECT_TRUE(c.client().WaitForStderr("[info] exit callback got 200, ok, <nil>\n"));
  callback.stop();
  serving.join();
}

// A callback that answers without end, forges log lines or never answers: the exit call stays
// bounded in time and bytes, and what it logs stays on one line.
TEST(ControlExit, CallbackIsBoundedAndLoggedEscaped) {
  const std::string endlessBody = "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n";
  struct Case {
    const char* name;
    std::function<void(int)> serve;
    std::string answer;  // of the "exit" request
    std::string logged;
    bool exits;
  };
  const std::string forged = "ok\n2026/01/01 00:00:00 [info] {\"forged\":true}";
  const Case cases[] = {
      {"endless body",
       [&](int fd) {
         readRequestLine(fd);
         std::string chunk(64 * 1024, 'z');
         send(fd, endlessBody.data(), endlessBody.size(), MSG_NOSIGNAL);
         while (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {}
       },
       "got", "[info] exit callback got 200, " + std::string(4096, 'z') + ", body longer than 4096 bytes, not read further\n", true},
      {"forged log line",
       [&](int fd) {
         readRequestLine(fd);
         std::string r = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(forged.size()) + "\r\n\r\n" + forged;
         send(fd, r.data(), r.size(), MSG_NOSIGNAL);
       },
       "got", "[info] exit callback got 200, ok\\n2026/01/01 00:00:00 [info] {\\\"forged\\\":true}, <nil>\n", true},
      {"never answers", [](int fd) { TargetServer::Silent(fd); }, "", "", false},
  };
  for (const Case& k : cases) {
    TargetServer callback(k.serve);
    const std::string url = "http://127.0.0.1:" + std::to_string(callback.Port()) + "/cb";
    Controlled c(withExitCallback(url));
    auto started = std::chrono::steady_clock::now();
    std::string answer = c.Signal("action=exit").body;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms) << k.name;
    if (k.exits) {
      EXPECT_EQ(answer, k.answer) << k.name;
      EXPECT_EQ(c.client().Wait(3s), 0) << k.name;
      EXPECT_NE(c.client().Stderr().find(k.logged), std::string::npos) << k.name << "\n" << c.client().Stderr().substr(0, 2000);
      EXPECT_EQ(Count(c.client().Stderr(), "\n2026/01/01 00:00:00"), 0u) << k.name << ": a forged line";
    } else {
      EXPECT_EQ(answer, "the main program cannot exit because the " + url + " call failed") << k.name;
      EXPECT_TRUE(c.client().Running()) << k.name;
    }
  }
}

TEST(ControlExit, UnusableCallbackUrlIsAnErrorNotACrash) {
  int closedPort = FreePort();
  for (std::string url : {"ftp://127.0.0.1:" + std::to_string(closedPort) + "/cb", std::string("http://"),
                          "127.0.0.1:" + std::to_string(closedPort) + "/cb"}) {
    Controlled c(withExitCallback(url));
    EXPECT_EQ(c.Signal("action=exit").body, "the main program cannot exit because the " + url + " call failed") << url;
    EXPECT_TRUE(c.client().Running()) << url;
  }
}

}  // namespace
}  // namespace testsupport

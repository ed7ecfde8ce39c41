// The "/metrics" pages of strell-gateway and strell (--metrics-addr, and strell's control endpoint),
// scraped over loopback HTTP while real sessions run.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "pkg/cipher/simple/simple.h"
#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

// Compares the pages scraped from running programs with the traffic each test has just produced.
// Get fetches a page, Parse turns it into samples and a list of faults in form, and Observed joins
// both to a running chain, checking status and content type on each scrape. The counters belong to
// other processes and move on their own time, so tests go through ScrapeUntil to wait for the last
// expected event before they compare exact values. Tests about start-up run the gateway directly
// as a Process and look at its exit status and standard error.
struct Answer {
  int status = -1;  // -1: no answer
  std::string contentType;
  std::string body;
};

// Uses a new client for each call, so scrapes share no connection. When no response arrives the
// default Answer is returned, and its status of -1 fails the caller's comparison.
Answer Get(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get(path);
  return res ? Answer{res->status, res->get_header_value("Content-Type"), res->body} : Answer{};
}

// A page in the text exposition format, read strictly: every sample line is `name{labels} value`
// and its name (for a histogram, its family's name before "_bucket", "_sum" or "_count") was given
// HELP and TYPE lines before it. Samples are keyed by name and labels as written.
struct Scrape {
  std::map<std::string, double> samples;
  std::vector<std::string> faults;

  double operator[](const std::string& key) const {
    // An absent series reads as -1, so it cannot pass for a counter that is present and zero.
    // Expectations of 0 therefore also prove that the series is exported.
    auto found = samples.find(key);
    return found == samples.end() ? -1 : found->second;
  }
};

Scrape Parse(const std::string& page) {
  static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*)");
  static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram))");
  // The whole line must match. A label value containing a backslash, or a timestamp after the
  // value, makes the line malformed.
  static const std::regex sample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? (-?[0-9.e+]+))");
  Scrape out;
  std::set<std::string> helped, typed, histograms;
  // Maps a histogram's series to the family its HELP and TYPE lines name: "x_seconds_count"
  // becomes "x_seconds" if that was declared a histogram. A name whose base is no known histogram
  // is returned unchanged.
  auto family = [&](std::string name) {
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      // The min keeps the unsigned subtraction from wrapping when the name is shorter than the
      // suffix; the base is then empty and matches no histogram.
      std::string base = name.substr(0, name.size() - std::min(name.size(), std::strlen(suffix)));
      if (name.ends_with(suffix) && histograms.count(base)) return base;
    }
    return name;
  };
  std::istringstream lines(page);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, help)) {
      helped.insert(m[1]);
    } else if (std::regex_match(line, m, type)) {
      typed.insert(m[1]);
      if (m[2] == "histogram") histograms.insert(m[1]);
      if (m[2] == "histogram" && !std::string(m[1]).ends_with("_seconds"))
        out.faults.push_back("histogram not in seconds: " + line);
      if (m[2] == "counter" && !std::string(m[1]).ends_with("_total"))
        out.faults.push_back("counter without _total: " + line);
    } else if (std::regex_match(line, m, sample)) {
      // The sets hold only what earlier lines declared, so this checks order as well as presence.
      if (!helped.count(family(m[1])) || !typed.count(family(m[1])))
        out.faults.push_back("no HELP or TYPE before: " + line);
      // Group 4 is the value because group 3 is the repeated label inside group 2. Without labels
      // group 2 is empty and the key is the bare name. A series given twice keeps its last value.
      out.samples[std::string(m[1]) + std::string(m[2])] = std::stod(m[4]);
    } else {
      out.faults.push_back("malformed line: " + line);
    }
  }
  // getline accepts a last line without its line feed, so the ending needs a check of its own. The
  // test for an empty page comes first because back() needs at least one character.
  if (page.empty() || page.back() != '\n') out.faults.push_back("page does not end with a line feed");
  return out;
}

// A chain whose gateway serves metrics and whose client has a control endpoint.
struct Observed {
  explicit Observed(ChainOptions options = {})
      : gatewayMetrics(FreePort()), control(FreePort()), chain(with(std::move(options), gatewayMetrics, control)) {
    // Throws because gtest's ASSERT macros cannot be used in a constructor; gtest reports the
    // exception as a failure of the test.
    if (!WaitForPort(control)) throw std::runtime_error("control endpoint did not start: " + chain.client->Stderr());
  }
  Scrape Gateway() { return scrape(gatewayMetrics); }
  Scrape Client() { return scrape(control); }

  // The ports must be declared before `chain`: members are initialised in this order, and the
  // chain's arguments are built from both.
  int gatewayMetrics, control;
  Chain chain;

 private:
  // Static because it runs while the object is still being constructed. It appends to the caller's
  // arguments, so options such as "--deny" remain in force.
  static ChainOptions with(ChainOptions o, int metricsPort, int controlPort) {
    o.gatewayArgs.insert(o.gatewayArgs.end(), {"--metrics-addr", std::to_string(metricsPort)});  // bare port: loopback
    o.clientArgs.insert(o.clientArgs.end(), {"--ctl-addr", "127.0.0.1:" + std::to_string(controlPort)});
    return o;
  }
  static Scrape scrape(int port) {
    Answer a = Get(port, "/metrics");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "text/plain; version=0.0.4; charset=utf-8");
    Scrape s = Parse(a.body);
    // The streamed operands are evaluated only when the check fails, so front() is never called on
    // an empty list. An unanswered request gives an empty body, which Parse reports as a fault.
    EXPECT_TRUE(s.faults.empty()) << s.faults.front() << "\n" << a.body;
    return s;
  }
};

// Scrapes until `done` holds (at most 5 s); the last scrape.
template <typename Done>
Scrape ScrapeUntil(const std::function<Scrape()>& scrape, Done done) {
  // Running out of tries is no failure here: the last scrape is returned as it is, and the
  // caller's expectations on it must do the failing.
  Scrape s = scrape();
  for (int i = 0; i < 100 && !done(s); ++i, std::this_thread::sleep_for(50ms)) s = scrape();
  return s;
}

TEST(Metrics, CountersMoveDuringAndAfterTraffic) {
  // Has to exceed what the socket buffers along the way can hold; otherwise the client could have
  // sent everything before the mid-transfer scrape.
  const size_t size = 16 * 1024 * 1024;
  TargetServer target(TargetServer::Download(size));
  TargetServer echo(TargetServer::Echo);
  Observed o;
  // A tunnel connection that never speaks: the gateway's handshake time-out (5 s) ends it.
  Socket silent(o.chain.GatewayPort(), 10000);
  // One whose first byte is no version the gateway knows.
  simple::Key table;
  ASSERT_FALSE(table.Set(simple::kDefaultTableKey));
  {
    Socket garbage(o.chain.GatewayPort());
    // Sends the default table's entry for 7 instead of a plain 7, since the gateway reads its
    // first byte through the cipher.
    garbage.SendAll(std::string(1, static_cast<char>(table.table[7])));
    // Waiting for the close keeps this connection out of the sessions counted as running further
    // down.
    EXPECT_TRUE(garbage.PeerClosed());
  }

  Socket app(o.chain.ProxyPort());
  ASSERT_EQ(Socks5Connect(app, target.Port()).Rep(), 0);
  // The application stops reading after this first 1 MiB, so the rest backs up and the download is
  // still running during the scrapes.
  ASSERT_EQ(app.RecvExactly(1024 * 1024).size(), 1024 * 1024u);
  // Mid-transfer: the session is counted as running and its bytes as they flow.
  Scrape gateway = o.Gateway(), client = o.Client();
  // Holds only while the silent connection is inside its 5 s handshake limit, so nothing slow may
  // be put before this scrape.
  EXPECT_EQ(gateway["strell_gateway_sessions_in_flight"], 2) << "the silent connection and the download";
  EXPECT_EQ(gateway["strell_gateway_authenticated_sessions_in_flight"], 1);
  EXPECT_EQ(client["strell_client_sessions_in_flight"], 1);
  EXPECT_GE(gateway["strell_gateway_sent_bytes_total"], 1024 * 1024);
  EXPECT_GE(client["strell_client_sent_bytes_total"], 1024 * 1024);
  EXPECT_LT(client["strell_client_sent_bytes_total"], size) << "the transfer was still running";

  EXPECT_EQ(app.RecvAll().size(), size - 1024 * 1024);
  app.Close();
  {
    Socket talker(o.chain.ProxyPort());
    ASSERT_EQ(Socks5Connect(talker, echo.Port()).Rep(), 0);
    talker.SendAll("hello");
    EXPECT_EQ(talker.RecvExactly(5), "hello");
  }
  client = ScrapeUntil([&] { return o.Client(); },
                       [](const Scrape& s) { return s["strell_client_sessions_served_total"] == 2; });
  EXPECT_EQ(client["strell_client_sessions_in_flight"], 0);
  // The download plus the 5 echoed bytes of "hello". The replies of the SOCKS handshake are not in
  // this counter.
  EXPECT_EQ(client["strell_client_sent_bytes_total"], size + 5);
  // A SOCKS5 greeting offering one method takes 3 bytes and a request for an IPv4 address 10,
  // which makes 13 for each session. Two sessions and "hello" give 2 × 13 + 5 = 31.
  EXPECT_EQ(client["strell_client_received_bytes_total"], 2 * 13 + 5)
      << "greetings and requests, then the application's bytes";
  gateway = ScrapeUntil([&] { return o.Gateway(); },
                        [](const Scrape& s) {
                          // The silent connection's time-out is the last event to come. Once it is
                          // counted and nothing is running, the exact values below no longer move.
                          return s["strell_gateway_handshake_failures_total{reason=\"timeout\"}"] == 1 &&
                                 s["strell_gateway_sessions_in_flight"] == 0;
                        });
  // The silent connection, the garbage one, the download and the echo. Only the last two complete
  // a handshake, hence the 2 in the handshake histogram below.
  EXPECT_EQ(gateway["strell_gateway_sessions_served_total"], 4);
  EXPECT_EQ(gateway["strell_gateway_authenticated_sessions_in_flight"], 0);
  EXPECT_EQ(gateway["strell_gateway_sent_bytes_total"], size + 5);
  EXPECT_EQ(gateway["strell_gateway_received_bytes_total"], 5);
  EXPECT_EQ(gateway["strell_gateway_handshake_failures_total{reason=\"malformed\"}"], 1);
  EXPECT_EQ(gateway["strell_gateway_handshake_failures_total{reason=\"closed\"}"], 0);
  EXPECT_EQ(gateway["strell_gateway_refusals_total{reason=\"bad_token\"}"], 0);

  // Every session's length and every granted handshake's time, in seconds.
  EXPECT_EQ(client["strell_client_session_duration_seconds_count"], 2);
  EXPECT_EQ(client["strell_client_handshake_duration_seconds_count"], 2);
  EXPECT_EQ(client["strell_client_handshake_duration_seconds_bucket{le=\"+Inf\"}"], 2);
  EXPECT_GT(client["strell_client_session_duration_seconds_sum"], 0);
  EXPECT_LT(client["strell_client_session_duration_seconds_sum"], 60);
  EXPECT_EQ(gateway["strell_gateway_session_duration_seconds_count"], 4) << "the silent and the garbage connection too";
  EXPECT_GE(gateway["strell_gateway_session_duration_seconds_sum"], 5)
      << "the silent one waited out the handshake limit";
  EXPECT_EQ(gateway["strell_gateway_handshake_duration_seconds_count"], 2);

  // Matched against the whole key, so the order of the labels counts too. The commit may be empty
  // but otherwise must be 40 hex digits.
  const std::regex build(
      R"(strell(_gateway)?_build_info\{version="\d+\.\d+\.\d+",tag="[^"]*",commit="([0-9a-f]{40})?",branch="[^"]*",build_time="\d{4}-[^"]+"\})");
  for (const Scrape& s : {gateway, client}) {
    int builds = 0;
    for (const auto& [key, value] : s.samples) {
      if (key.find("_build_info") == std::string::npos) continue;
      ++builds;
      EXPECT_TRUE(std::regex_match(key, build)) << key;
      EXPECT_EQ(value, 1) << key;
    }
    EXPECT_EQ(builds, 1);
    EXPECT_GT(s["process_cpu_seconds_total"], 0);
    // Large enough to tell seconds since the epoch from seconds since boot.
    EXPECT_GT(s["process_start_time_seconds"], 1.7e9);
    // Between 1 MiB and 1 GiB, which also checks the unit: 20 MiB given in KiB would read 20480
    // and fail.
    EXPECT_GT(s["process_resident_memory_bytes"], 1 << 20);
    EXPECT_LT(s["process_resident_memory_bytes"], 1 << 30);
    EXPECT_GE(s["process_open_fds"], 3) << "standard streams and the listeners at least";
    EXPECT_LE(s["process_open_fds"], s["process_max_fds"]);
  }
}

TEST(Metrics, RefusalsAreCountedByReasonOnBothEnds) {
  TargetServer echo(TargetServer::Echo);
  struct Case {
    std::string name, clientToken;
    std::vector<std::string> gatewayArgs;
    int targetPort;
    std::string gatewayReason, clientReason;
  };
  const std::string accepted = ChainOptions().acceptedToken;
  const Case cases[] = {
      {"wrong token", "token-not-accepted", {}, echo.Port(), "bad_token", "refused_token"},
      {"denied range", accepted, {"--deny", "127.0.0.0/8"}, echo.Port(), "denied_destination", "target_refused"},
      {"nothing listening", accepted, {}, FreePort(), "dial_failed", "target_refused"},
  };
  // Each reason is compared with 0 or 1, so a case proves that its own reason was counted once and
  // that the others are exported and still zero.
  const std::vector<std::string> gatewayReasons = {"bad_token",   "denied_destination", "lookup_failed",
                                                   "dial_failed", "bad_request",        "throttled"};
  const std::vector<std::string> clientReasons = {"gateway_unreachable", "refused_token", "refused_request",
                                                  "target_refused", "handshake_failed"};
  for (const Case& k : cases) {
    ChainOptions options;
    options.clientToken = k.clientToken;
    options.gatewayArgs = k.gatewayArgs;
    // A fresh chain for each case starts the counters at zero, which the comparisons with exactly
    // 1 depend on.
    Observed o(options);
    {
      Socket app(o.chain.ProxyPort());
      // The reply is ignored because each of these connections is meant to be refused; the
      // counters are what is tested.
      Socks5Connect(app, k.targetPort);
    }
    const std::string gatewayKey = "strell_gateway_refusals_total{reason=\"" + k.gatewayReason + "\"}";
    const std::string clientKey = "strell_client_failures_total{reason=\"" + k.clientReason + "\"}";
    Scrape gateway = ScrapeUntil([&] { return o.Gateway(); }, [&](const Scrape& s) { return s[gatewayKey] == 1; });
    Scrape client = ScrapeUntil([&] { return o.Client(); }, [&](const Scrape& s) { return s[clientKey] == 1; });
    for (const std::string& reason : gatewayReasons)
      EXPECT_EQ(gateway["strell_gateway_refusals_total{reason=\"" + reason + "\"}"], reason == k.gatewayReason)
          << k.name << ": " << reason;
    for (const std::string& reason : clientReasons)
      EXPECT_EQ(client["strell_client_failures_total{reason=\"" + reason + "\"}"], reason == k.clientReason)
          << k.name << ": " << reason;
    // The SOCKS reply that reports the refusal is not counted as sent bytes, while the refused
    // session does count as served.
    EXPECT_EQ(client["strell_client_sent_bytes_total"], 0) << k.name;
    EXPECT_EQ(client["strell_client_sessions_served_total"], 1) << k.name;
  }
}

TEST(Metrics, StrellServesTheControlEndpointsPageOnItsOwnAddress) {
  int port = FreePort();
  ChainOptions options;
  options.clientArgs = {"--metrics-addr", std::to_string(port)};  // bare port: loopback
  Observed o(options);
  // Observed waits for the control endpoint only, so this second listener needs its own wait.
  ASSERT_TRUE(WaitForPort(port));
  std::set<std::string> own, control;
  // Only the keys are compared, since values such as CPU time can change between the two scrapes.
  for (const auto& [key, value] : Parse(Get(port, "/metrics").body).samples) own.insert(key);
  for (const auto& [key, value] : o.Client().samples) control.insert(key);
  // Keeps the equality below from holding merely because both pages came back empty.
  EXPECT_GT(own.size(), 30u);
  EXPECT_EQ(own, control);
  EXPECT_EQ(Get(port, "/signal?action=status").status, 404) << "only the page, not the control endpoint";
}

TEST(Metrics, OnlyGetMetricsIsServed) {
  Observed o;
  // Near misses of the one served path, with a slash or a letter added, show that it is matched
  // exactly and not as a prefix.
  for (const std::string path : {"/", "/metrics/", "/metricsx", "/debug/pprof/", "/signal?action=status"})
    EXPECT_EQ(Get(o.gatewayMetrics, path).status, 404) << path;
  httplib::Client client("127.0.0.1", o.gatewayMetrics);
  auto posted = client.Post("/metrics", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 404);

  Answer index = Get(o.control, "/debug/pprof/");
  EXPECT_NE(index.body.find("href=\"/metrics\""), std::string::npos) << index.body;
  EXPECT_EQ(Get(o.control, "/metrics/").status, 404);
}

TEST(Metrics, SlowAndOversizedRequestsAreCutOff) {
  Observed o;
  Socket idle(o.gatewayMetrics, 9000);
  // No blank line follows, so the request stays incomplete and the server is left waiting for the
  // rest.
  ASSERT_TRUE(idle.SendAll("GET /metrics HTTP/1.1\r\n"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(o.gatewayMetrics, "/metrics").status, 200) << "a stalled request holds up no other";

  // Header lines of legal length, without end: the server stops reading and closes, so sending
  // fails once the socket buffers are full.
  Socket endless(o.gatewayMetrics);
  bool cutOff = !endless.SendAll("GET /metrics HTTP/1.1\r\n");
  const std::string line = "X-Filler: " + std::string(1013, 'a') + "\r\n";
  // Stops at 16384 lines of 10 + 1013 + 2 = 1025 bytes, just over 16 MiB, so a server that kept on
  // reading would fail the test instead of holding it for ever.
  for (int i = 0; i < 16 * 1024 && !cutOff; ++i) cutOff = !endless.SendAll(line);
  EXPECT_TRUE(cutOff) << "16 MiB of headers accepted";

  EXPECT_TRUE(idle.PeerClosed());
  auto held = std::chrono::steady_clock::now() - started;
  // The time runs from the stalled request and includes the endless one, so cutting that off must
  // also fit within the 8 s.
  EXPECT_GT(held, 4s);
  EXPECT_LT(held, 8s) << "the stalled request is closed after its 5 s";
}

TEST(Metrics, AddressesThatCannotBeServedFailTheStart) {
  TargetServer occupied(TargetServer::Echo);
  struct Case {
    std::string address, message;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(occupied.Port()),
       "metrics: listen tcp 127.0.0.1:" + std::to_string(occupied.Port()) + ": bind: address already in use"},
      {":" + std::to_string(occupied.Port()), "bind: address already in use"},  // a bare port is loopback's
      {"127.0.0.1:70000", "metrics: listen tcp 127.0.0.1:70000: invalid port"},
      {"127.0.0.1:http-alt", "metrics: listen tcp 127.0.0.1:http-alt: "},
      {"127.0.0.1", "metrics: listen tcp address 127.0.0.1: missing port in address"},
      {"8.8.8.8:9100", "metrics: listen tcp 8.8.8.8:9100: bind: cannot assign requested address"},
  };
  for (const Case& k : cases) {
    // The listen address uses a free port, leaving the metrics address as the only reason for the
    // start to fail.
    Process gateway({GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(FreePort()), "--metrics-addr", k.address},
                    {{"strell_gateway_tokens", "token-0001"}});
    EXPECT_EQ(gateway.Wait(), 1) << k.address;
    // Looks for a part of the output, so a case can leave the end of its message open, as the one
    // with a named port does after its colon.
    EXPECT_NE(gateway.Stderr().find(k.message), std::string::npos) << k.address << "\n" << gateway.Stderr();
  }
}

TEST(Metrics, AddressFromTheEnvironmentAndNonLoopbackWarning) {
  int port = FreePort();
  Process gateway(
      {GatewayPath(), "--listen", "127.0.0.1:" + std::to_string(FreePort())},
      {{"strell_gateway_tokens", "token-0001"}, {"strell_gateway_metrics_addr", "0.0.0.0:" + std::to_string(port)}});
  ASSERT_TRUE(WaitForPort(port)) << gateway.Stderr();
  EXPECT_EQ(Get(port, "/metrics").status, 200);
  auto warned = gateway.StderrLines("[warn] ");
  // Exactly one, so the start may give no other warning; it also makes the use of the first
  // element valid.
  ASSERT_EQ(warned.size(), 1u) << gateway.Stderr();
  EXPECT_NE(warned[0].find("metrics on 0.0.0.0:" + std::to_string(port) +
                           " have no authentication and are reachable from other hosts"),
            std::string::npos)
      << warned[0];
}

}  // namespace
}  // namespace testsupport

// strell-gateway: the gateway end of the tunnel. Accepts tunnel connections from strell clients,
// checks their tokens, carries out their requests and relays the traffic.
#include <asio/steady_timer.hpp>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "app/strell-gateway/drain.h"
#include "app/strell-gateway/fleet.h"
#include "app/strell-gateway/login_throttle.h"
#include "app/strell-gateway/metrics.h"
#include "app/strell-gateway/policies.h"
#include "internal/strell/exit.h"
#include "pkg/buildinfo/build.h"
#include "pkg/cipher/kinds.h"
#include "pkg/notify/notify.h"
#include "pkg/socks/cipher_check.h"
#include "pkg/socks/server.h"
#include "pkg/util/cli.h"
#include "pkg/util/descriptor_limit.h"

namespace {

util::cli::App gatewayApp() {
  using util::cli::Flag;
  using util::cli::FlagKind;
  util::cli::App app;
  app.name = "strell-gateway";
  app.usage = "the gateway end of strell's tunnel";
  app.version = buildinfo::VersionText(buildinfo::ThisBuild());
  app.flags = {
      Flag{.name = "listen",
           .aliases = {"l"},
           .usage = "address to accept tunnel connections on",
           .envVar = "strell_gateway_listen",
           .defaultText = "localhost:31251"},
      Flag{.name = "tokens-file",
           .usage = "file of accepted tokens, one per line",
           .envVar = "strell_gateway_tokens_file"},
      Flag{.kind = FlagKind::StringList,
           .name = "tokens",
           .usage = "accepted tokens, comma-separated (prefer the environment variable or the file: "
                    "the command line is visible to other users)",
           .envVar = "strell_gateway_tokens"},
      Flag{.kind = FlagKind::StringList,
           .name = "deny",
           .usage = "destination range to refuse, e.g. 10.0.0.0/8",
           .envVar = "strell_gateway_deny"},
      Flag{.name = "stats-interval",
           .usage = "seconds between counter lines in the log; 0 for none",
           .envVar = "strell_gateway_stats_interval",
           .defaultText = "60"},
      Flag{.name = "metrics-addr",
           .usage = "serve the counters in the Prometheus text format at http://HOST:PORT/metrics; a bare PORT or "
                    ":PORT listens on 127.0.0.1 (no authentication: keep it on loopback)",
           .envVar = "strell_gateway_metrics_addr"},
      Flag{.name = "idle-timeout",
           .usage = "seconds a half-closed session may go without a byte moving before it is ended",
           .envVar = "strell_gateway_idle_timeout",
           .defaultText = "300"},
      Flag{.kind = FlagKind::Switch,
           .name = "proxy-protocol",
           .usage = "require a PROXY protocol header (version 1 or 2) from the load balancer on every connection",
           .envVar = "strell_gateway_proxy_protocol"},
      Flag{.kind = FlagKind::StringList,
           .name = "proxy-from",
           .usage = "address range of the load balancers allowed to send the header, e.g. 10.0.0.0/24 (repeatable; "
                    "needed with --proxy-protocol)",
           .envVar = "strell_gateway_proxy_from"},
      Flag{
          .name = "drain-timeout",
          .usage = "seconds open sessions may run on after SIGTERM (the listener closes at once; /healthz answers 503)",
          .envVar = "strell_gateway_drain_timeout",
          .defaultText = "30"},
      Flag{.name = "redis",
           .usage = "redis://[[user]:password@]host[:port][/db] of the Redis a fleet of gateways shares its replay "
                    "filter through (prefer the environment variable when it holds a password)",
           .envVar = "strell_gateway_redis"},
      Flag{.kind = FlagKind::Switch,
           .name = "redis-required",
           .usage = "refuse new sessions while Redis does not answer (/healthz answers 503), instead of going on with "
                    "this gateway's own replay filter",
           .envVar = "strell_gateway_redis_required"},
      Flag{.name = "redis-tokens-key",
           .usage = "Redis set of further accepted tokens, shared by a fleet: read every half second; a token "
                    "removed there is refused for new sessions, open ones run on (needs --redis)",
           .envVar = "strell_gateway_redis_tokens_key"},
      Flag{.kind = FlagKind::Switch, .name = "debug", .aliases = {"d"}, .usage = "log at debug level"},
      Flag{.name = "table-key",
           .usage = "key of the table cipher (base64 of a 256-byte table)",
           .envVar = "strell_table_key"},
      Flag{.name = "next-cipher-key",
           .usage = "key of the next cipher (32 bytes)",
           .envVar = "strell_next_cipher_key",
           .defaultText = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN"},
      Flag{.kind = FlagKind::Switch,
           .name = "next-cipher",
           .usage = "switch sessions to the next cipher after the handshake",
           .envVar = "strell_next_cipher"},
  };
  return app;
}

// A start-up failure is logged as every other line is, with its time and level.
int fail(const util::Error& err) {
  util::NewDefaultLogger("[gateway] ")->Errorf("%s", err.c_str());
  return 1;
}

// Address ranges given as "10.0.0.0/8" or "fd00::/8"; empty entries skipped.
util::Result<std::vector<gateway::Network>> ranges(const std::vector<std::string>& texts) {
  std::vector<gateway::Network> out;
  for (const auto& text : texts) {
    if (text.empty()) continue;
    auto net = gateway::ParseNetwork(text);
    if (net.err) return {{}, net.err};
    out.push_back(net.value);
  }
  return {std::move(out), {}};
}

int run(int argc, char** argv) {
  // First: every thread, the stop notice's included, inherits its mask, so that SIGTERM drains.
  gateway::Drain drain;
  util::RaiseDescriptorLimit();
  notify::StoppingOnSignals();
  cipher::RegisterCiphers();
  auto parsed = util::cli::Parse(gatewayApp(), util::cli::ArgsOf(argc, argv), util::cli::ProcessEnvironment(),
                                 std::cout, std::cerr);
  if (auto* done = std::get_if<util::cli::Exit>(&parsed)) return done->status;
  const auto& flags = std::get<util::cli::Context>(parsed);

  std::set<std::string> tokens;
  for (const auto& t : flags.StringList("tokens")) {
    if (!t.empty()) tokens.insert(t);
  }
  if (!flags.String("tokens-file").empty()) {
    auto fromFile = gateway::ReadTokenFile(flags.String("tokens-file"));
    if (fromFile.err) return fail(fromFile.err);
    tokens.merge(fromFile.value);
  }
  const std::string& tokensKey = flags.String("redis-tokens-key");
  if (!tokensKey.empty() && flags.String("redis").empty())
    return fail(util::Error::New("--redis-tokens-key needs --redis"));
  if (tokens.empty() && tokensKey.empty())
    return fail(
        util::Error::New("no accepted tokens: give --tokens-file, strell_gateway_tokens or --redis-tokens-key"));

  auto denied = ranges(flags.StringList("deny"));
  if (denied.err) return fail(denied.err);
  auto balancers = ranges(flags.StringList("proxy-from"));
  if (balancers.err) return fail(balancers.err);
  const bool proxyProtocol = flags.Switch("proxy-protocol");
  if (proxyProtocol && balancers.value.empty())
    return fail(
        util::Error::New("--proxy-protocol needs --proxy-from: the ranges of the balancers that may send the header"));
  char* end = nullptr;
  long statsInterval = std::strtol(flags.String("stats-interval").c_str(), &end, 10);
  if (*end != '\0' || statsInterval < 0)
    return fail(util::Error::Format("invalid stats-interval %s", flags.String("stats-interval").c_str()));

  auto idle = util::cli::Seconds(flags.String("idle-timeout"));
  if (!idle) return fail(util::Error::Format("invalid idle-timeout %s", flags.String("idle-timeout").c_str()));
  auto drainTimeout = util::cli::Seconds(flags.String("drain-timeout"));
  if (!drainTimeout)
    return fail(util::Error::Format("invalid drain-timeout %s", flags.String("drain-timeout").c_str()));

  socks::CipherSettings keys = socks::MakeCipherSettings(flags.String("table-key"), flags.String("next-cipher-key"));
  if (util::Error err = socks::CheckCipherKeys(keys)) return fail(err);
  auto log = util::NewDefaultLogger("[gateway] ");
  log->SetDebug(flags.Switch("debug"));

  const bool redisRequired = flags.Switch("redis-required");
  if (redisRequired && flags.String("redis").empty()) return fail(util::Error::New("--redis-required needs --redis"));
  auto counters = std::make_shared<gateway::Counters>();
  auto config = std::make_shared<socks::ServerConfig>();
  config->AuthMethods = {std::make_shared<gateway::TokenAuthenticator>(tokens)};
  config->Resolver = std::make_shared<gateway::SystemResolver>();
  config->Dial = gateway::DialTarget;
  config->Rules = std::make_shared<gateway::DenyRanges>(std::move(denied.value));
  config->Throttle = std::make_shared<gateway::FailureThrottle>();
  config->State = counters;
  config->Logger = log;
  config->NextCipher = flags.Switch("next-cipher");
  config->Keys = keys;
  config->ListenAddr = flags.String("listen");
  config->IdleTimeout = *idle;
  if (proxyProtocol)
    config->ProxyFrom = [balancers = balancers.value](const asio::ip::address& peer) {
      return gateway::InRanges(balancers, peer);
    };

  std::function<bool()> sharedStateUp;
  if (const std::string& url = flags.String("redis"); !url.empty()) {
    auto joined = gateway::JoinFleet({.url = url, .tokensKey = tokensKey, .required = redisRequired}, *config, tokens,
                                     log, counters);
    if (joined.err) return fail(joined.err);
    sharedStateUp = std::move(joined.value);
  }
  std::optional<util::Runtime> runtime;
  try {
    runtime.emplace();
  } catch (const std::system_error& e) {
    return fail(util::Error::Format("event loops: %s", e.what()));
  }
  socks::Server server(config, *runtime);
  if (util::Error err = server.InitCipher()) return fail(err);
  if (const std::string& address = flags.String("metrics-addr"); !address.empty()) {
    if (util::Error err = gateway::ServeMetrics(address, counters, log, [&drain, sharedStateUp, redisRequired] {
          return !drain.Draining() && !(redisRequired && !sharedStateUp());
        }))
      return fail(err);
  }
  if (statsInterval > 0) {
    std::thread([counters, log, statsInterval] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(statsInterval));
        log->Infof("%s", counters->Summary().c_str());
      }
    }).detach();
  }
  drain.Watch(
      [&server] {
        notify::Stopping();
        server.Close();
      },
      *drainTimeout, log);
  util::Error err = server.ListenAndServe("tcp", config->ListenAddr, notify::Ready);
  if (!err && drain.Draining()) {
    log->Infof("drained: every session has ended");
    return 0;
  }
  return fail(err ? err : util::Error::New("gateway stopped"));
}

}  // namespace

// I/O threads may still be running when run() returns: end without static destructors running
// under them.
int main(int argc, char** argv) { strell::ExitProcess(run(argc, argv)); }

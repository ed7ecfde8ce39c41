#include "app/strell/options.h"

#include <ostream>

#include "app/strell/token_file.h"
#include "pkg/util/logger.h"

namespace strell {

using util::cli::Flag;
using util::cli::FlagKind;

util::cli::App StrellApp(const buildinfo::BuildStrings& build) {
  return util::cli::App{
      .name = "strell",
      .usage = "strell-------------------------> x",
      .version = buildinfo::VersionText(build),
      .flags =
          {
              Flag{.kind = FlagKind::String,
                   .name = "token",
                   .aliases = {"t"},
                   .usage = "认证token",
                   .envVar = "strell_auth_token",
                   .required = true,
                   .alternative = "token-file"},
              Flag{.kind = FlagKind::String,
                   .name = "token-file",
                   .usage = "file holding the token (its line end is dropped), e.g. a systemd credential",
                   .envVar = "strell_auth_token_file",
                   .alternative = "token"},
              Flag{.kind = FlagKind::String,
                   .name = "openid",
                   .aliases = {"o"},
                   .usage = "用户openid",
                   .envVar = "strell_auth_openid",
                   .required = true},
              Flag{.kind = FlagKind::String,
                   .name = "tun-device",
                   .usage = "虚拟网卡",
                   .envVar = "strell_tun_device",
                   .defaultText = "strell"},
              Flag{.kind = FlagKind::Switch, .name = "global", .usage = "全局模式", .envVar = "strell_proxy_global"},
              Flag{.kind = FlagKind::StringList,
                   .name = "routes",
                   .usage = "全局模式下需要拦截的路由",
                   .envVar = "strell_routes",
                   .defaultList = {"10.0.0.0/8"}},
              Flag{.kind = FlagKind::String,
                   .name = "remote-addr",
                   .aliases = {"r"},
                   .usage = "代理服务地址",
                   .envVar = "strell_remote_addr",
                   .defaultText = "localhost:31251",
                   .required = true},
              Flag{.kind = FlagKind::String, .name = "exit-cb", .usage = "退出回调地址", .envVar = "strell_exit_cb"},
              Flag{.kind = FlagKind::String, .name = "ctl-addr", .usage = "本地控制地址", .envVar = "strell_ctl_addr"},
              Flag{.kind = FlagKind::StringList,
                   .name = "ctl-allow-origin",
                   .usage = "origin (scheme://host:port) whose web pages may send control requests",
                   .envVar = "strell_ctl_allow_origin"},
              Flag{.kind = FlagKind::String,
                   .name = "idle-timeout",
                   .usage = "seconds a half-closed session may go without a byte moving before it is ended",
                   .envVar = "strell_idle_timeout",
                   .defaultText = "300"},
              Flag{.kind = FlagKind::Switch, .name = "debug", .aliases = {"d"}, .usage = "开启debug"},
              Flag{.kind = FlagKind::String,
                   .name = "local-addr",
                   .aliases = {"l"},
                   .usage = "本地监听地址",
                   .envVar = "strell_local_addr",
                   .defaultText = "localhost:32101",
                   .required = true},
              Flag{.kind = FlagKind::Switch, .name = "exit", .aliases = {"e"}, .usage = "遇到错误自动退出"},
              Flag{.kind = FlagKind::Switch, .name = "verbose", .aliases = {"V"}, .usage = "详细信息"},
              Flag{.kind = FlagKind::String,
                   .name = "metrics-addr",
                   .usage = "serve the counters in the Prometheus text format at http://HOST:PORT/metrics; a bare PORT "
                            "or :PORT listens on 127.0.0.1 (no authentication: keep it on loopback)",
                   .envVar = "strell_metrics_addr"},
              // The cipher settings; strell-gateway must be given the same ones.
              Flag{.kind = FlagKind::String,
                   .name = "table-key",
                   .usage = "table cipher key (empty: built-in table)",
                   .envVar = "strell_table_key"},
              Flag{.kind = FlagKind::String,
                   .name = "next-cipher-key",
                   .usage = "next cipher key",
                   .envVar = "strell_next_cipher_key",
                   .defaultText = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN"},
              Flag{.kind = FlagKind::Switch,
                   .name = "next-cipher",
                   .usage = "switch to the next cipher after the handshake",
                   .envVar = "strell_next_cipher"},
          },
  };
}

namespace {

StrellOptions OptionsFrom(const util::cli::Context& ctx) {
  return StrellOptions{
      .token = ctx.String("token"),
      .tokenFile = ctx.String("token-file"),
      .openid = ctx.String("openid"),
      .tunDevice = ctx.String("tun-device"),
      .global = ctx.Switch("global"),
      .routes = ctx.StringList("routes"),
      .remoteAddr = ctx.String("remote-addr"),
      .exitCb = ctx.String("exit-cb"),
      .ctlAddr = ctx.String("ctl-addr"),
      .ctlAllowOrigins = ctx.StringList("ctl-allow-origin"),
      .metricsAddr = ctx.String("metrics-addr"),
      .idleTimeout = ctx.String("idle-timeout"),
      .debug = ctx.Switch("debug"),
      .localAddr = ctx.String("local-addr"),
      .exit = ctx.Switch("exit"),
      .verbose = ctx.Switch("verbose"),
      .tableKey = ctx.String("table-key"),
      .nextCipherKey = ctx.String("next-cipher-key"),
      .nextCipher = ctx.Switch("next-cipher"),
  };
}

}  // namespace

ParseResult ParseCommandLine(std::span<const std::string> args, const util::cli::Environment& env, std::ostream& out,
                             std::ostream& err, const buildinfo::BuildStrings& build) {
  util::cli::Outcome outcome = util::cli::Parse(StrellApp(build), args, env, out, err);
  if (auto* exit = std::get_if<util::cli::Exit>(&outcome)) return *exit;
  StrellOptions options = OptionsFrom(std::get<util::cli::Context>(outcome));
  if (!options.IdleTimeout()) {
    err << util::LogLine(util::Level::Error, "",
                         "invalid idle-timeout " + options.idleTimeout + ": a whole number of seconds above 0")
        << std::flush;
    return util::cli::Exit{1};
  }
  if (options.verbose) {
    out << buildinfo::VersionBanner(build) << std::flush;
    return util::cli::Exit{0};
  }
  if (!options.tokenFile.empty()) {
    auto token = ReadTokenFile(options.tokenFile);
    if (token.err) {
      err << util::LogLine(util::Level::Error, "", token.err.Text()) << std::flush;
      return util::cli::Exit{1};
    }
    options.token = std::move(token.value);
  }
  return options;
}

}  // namespace strell

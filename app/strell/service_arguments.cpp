#include "app/strell/service_arguments.h"

#include <cstdlib>

namespace strell {

namespace {

const util::cli::Flag& flagNamed(const util::cli::App& app, std::string_view name) {
  for (const auto& flag : app.flags) {
    if (flag.name == name) return flag;
  }
  std::abort();  // every name below is one of the app's flags (the round-trip test checks)
}

}  // namespace

// Defaults are left out (the built-in cipher key with them), required flags never.
std::vector<std::string> ServiceArguments(const StrellOptions& o, const std::string& tokenFile) {
  const util::cli::App app = StrellApp({});
  std::vector<std::string> args;
  auto value = [&](std::string_view name, const std::string& v) {
    const auto& flag = flagNamed(app, name);
    if (v.empty() || (v == flag.defaultText && !flag.required)) return;
    args.push_back("--" + flag.name);
    args.push_back(v);
  };
  auto values = [&](std::string_view name, const std::vector<std::string>& vs) {
    if (vs == flagNamed(app, name).defaultList) return;
    for (const auto& v : vs) {
      args.push_back("--" + std::string(name));
      args.push_back(v);
    }
  };
  auto on = [&](std::string_view name, bool set) {
    if (set) args.push_back("--" + flagNamed(app, name).name);
  };
  value("token-file", tokenFile);
  value("openid", o.openid);
  value("remote-addr", o.remoteAddr);
  value("local-addr", o.localAddr);
  value("tun-device", o.tunDevice);
  on("global", o.global);
  values("routes", o.routes);
  value("exit-cb", o.exitCb);
  value("ctl-addr", o.ctlAddr);
  values("ctl-allow-origin", o.ctlAllowOrigins);
  value("metrics-addr", o.metricsAddr);
  value("idle-timeout", o.idleTimeout);
  on("debug", o.debug);
  on("exit", o.exit);
  value("table-key", o.tableKey);
  value("next-cipher-key", o.nextCipherKey);
  on("next-cipher", o.nextCipher);
  return args;
}

std::string QuoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand as they are.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');  // before the closing quote
  return quoted + '"';
}

std::string WindowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    if (!line.empty()) line += ' ';
    line += QuoteWindowsArgument(arg);
  }
  return line;
}

}  // namespace strell

#pragma once
// strell's command line: the application record with its flags, the option record the launch is
// filled from, and the parsing phase that decides between running and exiting.
#include <iosfwd>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pkg/buildinfo/build.h"
#include "pkg/util/cli.h"

namespace strell {

// Every setting of one strell run, read from the command line and the environment.
struct StrellOptions {
  std::string token{};
  std::string tokenFile{};  // when given, `token` is read from it
  std::string openid{};
  std::string tunDevice{};
  bool global = false;
  std::vector<std::string> routes{};
  std::string remoteAddr{};
  std::string exitCb{};
  std::string ctlAddr{};
  std::vector<std::string> ctlAllowOrigins{};
  std::string metricsAddr{};
  std::string idleTimeout{};  // seconds
  bool debug = false;
  std::string localAddr{};
  bool exit = false;
  bool verbose = false;
  std::string tableKey{};  // empty: the built-in table
  std::string nextCipherKey{};
  bool nextCipher = false;

  // The idle limit of half-closed sessions; nullopt when the text is no whole number above 0.
  std::optional<std::chrono::seconds> IdleTimeout() const { return util::cli::Seconds(idleTimeout); }

  // Whether sessions switch to the next cipher after the handshake: "debug" keeps them on the table cipher.
  bool NextCipher() const { return nextCipher && !debug; }

  bool operator==(const StrellOptions&) const = default;
};

// The application record "strell" with its nineteen flags; `build` gives the version text.
util::cli::App StrellApp(const buildinfo::BuildStrings& build);

// The parsing phase: either run with the options, or exit with a status (0 after --version or
// --verbose, 1 after a command-line error or an unreadable token file, which has already been
// reported on `err`).
using ParseResult = std::variant<StrellOptions, util::cli::Exit>;
ParseResult ParseCommandLine(std::span<const std::string> args, const util::cli::Environment& env, std::ostream& out,
                             std::ostream& err, const buildinfo::BuildStrings& build = buildinfo::ThisBuild());

}  // namespace strell

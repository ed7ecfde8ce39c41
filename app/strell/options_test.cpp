#include "app/strell/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace strell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using util::cli::Environment;
using util::cli::Exit;

const buildinfo::BuildStrings kEmptyBuild{};
const buildinfo::BuildStrings kStampedBuild{
    .version = "1.4.2", .tag = "v1.4", .commit = "abc123", .branch = "main", .buildTime = "2024-03-05"};

// The four required settings, all through the environment.
const Environment kRequiredEnv{{"strell_auth_token", "tk"},
                               {"strell_auth_openid", "oid"},
                               {"strell_remote_addr", "gw:31251"},
                               {"strell_local_addr", ":32101"}};

Environment With(Environment env, const Environment& more) {
  for (const auto& [name, value] : more) env[name] = value;
  return env;
}

struct Parsed {
  ParseResult result;
  std::string out;
  std::string err;
};

Parsed ParseStrell(const std::vector<std::string>& args, const Environment& env,
                   const buildinfo::BuildStrings& build = kEmptyBuild) {
  std::ostringstream out, err;
  ParseResult result = ParseCommandLine(args, env, out, err, build);
  return Parsed{std::move(result), out.str(), err.str()};
}

// Every field, and the effective next-cipher switch, in one comparable line.
std::string Describe(const StrellOptions& o) {
  std::string routes;
  for (const auto& r : o.routes) routes += (routes.empty() ? "" : "|") + r;
  auto on = [](bool b) { return b ? "on" : "off"; };
  return "token=" + o.token + " openid=" + o.openid + " tun=" + o.tunDevice + " global=" + on(o.global) + " routes=[" +
         routes + "] remote=" + o.remoteAddr + " exitCb=" + o.exitCb + " ctl=" + o.ctlAddr + " debug=" + on(o.debug) +
         " local=" + o.localAddr + " exit=" + on(o.exit) + " verbose=" + on(o.verbose) + " tableKey=" + o.tableKey +
         " nextKey=" + o.nextCipherKey + " next=" + on(o.nextCipher) + " NextCipher()=" + on(o.NextCipher());
}

StrellOptions Base() {
  return StrellOptions{.token = "tk",
                       .openid = "oid",
                       .tunDevice = "strell",
                       .routes = {"10.0.0.0/8"},
                       .remoteAddr = "gw:31251",
                       .localAddr = ":32101",
                       .nextCipherKey = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN"};
}

struct RunCase {
  std::string label;
  std::vector<std::string> args;
  Environment env;
  StrellOptions want;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class StrellRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(StrellRuns, FillsOptions) {
  const RunCase& c = GetParam();
  Parsed run = ParseStrell(c.args, c.env);
  ASSERT_TRUE(std::holds_alternative<StrellOptions>(run.result)) << run.out << run.err;
  EXPECT_EQ(Describe(std::get<StrellOptions>(run.result)), Describe(c.want));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

StrellOptions Changed(void (*change)(StrellOptions&)) {
  StrellOptions o = Base();
  change(o);
  return o;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Strell, StrellRuns,
    ::testing::Values(
        RunCase{"AllRequiredFromEnvironment", {}, kRequiredEnv, Base()},
        RunCase{"LongNamesTwoDashes",
                {"--token", "T", "--openid", "O", "--remote-addr", "R:1", "--local-addr", "L:2", "--tun-device", "tun9",
                 "--global", "--routes", "1.0.0.0/8", "--exit-cb", "http://cb", "--ctl-addr", "c:3", "--debug",
                 "--exit", "--table-key", "K", "--next-cipher-key", "N", "--next-cipher"},
                {},
                StrellOptions{.token = "T", .openid = "O", .tunDevice = "tun9", .global = true,
                              .routes = {"1.0.0.0/8"}, .remoteAddr = "R:1", .exitCb = "http://cb", .ctlAddr = "c:3",
                              .debug = true, .localAddr = "L:2", .exit = true, .tableKey = "K",
                              .nextCipherKey = "N", .nextCipher = true}},
        RunCase{"AliasesOneDashJoined",
                {"-t=T", "-o", "O", "-r=R:1", "-l", "L:2", "-d", "-e=true"},
                {},
                StrellOptions{.token = "T", .openid = "O", .tunDevice = "strell", .routes = {"10.0.0.0/8"},
                              .remoteAddr = "R:1", .debug = true, .localAddr = "L:2", .exit = true,
                              .nextCipherKey = "PNEKOYLSQFRMDWTGUZHBIAVJCXELOQSN"}},
        RunCase{"CommandLineBeatsEnvironment", {"-t", "cli", "--openid=o2"}, kRequiredEnv,
                Changed([](StrellOptions& o) { o.token = "cli", o.openid = "o2"; })},
        RunCase{"RoutesFromEnvironmentTrimmed", {},
                With(kRequiredEnv, {{"strell_routes", "10.1.0.0/16, 192.168.0.0/24"}}),
                Changed([](StrellOptions& o) { o.routes = {"10.1.0.0/16", "192.168.0.0/24"}; })},
        RunCase{"RoutesCommandLineReplacesEnvironment", {"--routes", "1.1.0.0/16", "-routes=2.2.0.0/16"},
                With(kRequiredEnv, {{"strell_routes", "10.1.0.0/16,10.2.0.0/16"}}),
                Changed([](StrellOptions& o) { o.routes = {"1.1.0.0/16", "2.2.0.0/16"}; })},
        RunCase{"SettingsFromEnvironment", {},
                With(kRequiredEnv, {{"strell_tun_device", "tun7"}, {"strell_proxy_global", "t"},
                                    {"strell_exit_cb", "http://127.0.0.1:9/cb"}, {"strell_ctl_addr", ":9"},
                                    {"strell_table_key", "KEY"}, {"strell_next_cipher_key", "NK"},
                                    {"strell_next_cipher", "1"}}),
                Changed([](StrellOptions& o) {
                  o.tunDevice = "tun7", o.global = true, o.exitCb = "http://127.0.0.1:9/cb", o.ctlAddr = ":9";
                  o.tableKey = "KEY", o.nextCipherKey = "NK", o.nextCipher = true;
                })},
        RunCase{"DebugKeepsNextCipherOff", {"-d"}, With(kRequiredEnv, {{"strell_next_cipher", "TRUE"}}),
                Changed([](StrellOptions& o) { o.debug = true, o.nextCipher = true; })},
        RunCase{"EmptySwitchVariableIsOff", {},
                With(kRequiredEnv, {{"strell_proxy_global", ""}, {"strell_next_cipher", ""}}), Base()}),
    [](const auto& info) { return info.param.label; });
// clang-format on

struct EndCase {
  std::string label;
  std::vector<std::string> args;
  Environment env;
  buildinfo::BuildStrings build;
  int status;
  std::string out;      // a fragment standard output must hold ("" for none at all)
  std::string errLine;  // the error line's text after its date and time ("" for no error)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

class StrellEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(StrellEnds, ReportsAndExits) {
  const EndCase& c = GetParam();
  Parsed run = ParseStrell(c.args, c.env, c.build);
  ASSERT_TRUE(std::holds_alternative<Exit>(run.result)) << Describe(std::get<StrellOptions>(run.result));
  EXPECT_EQ(std::get<Exit>(run.result).status, c.status);
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_THAT(run.out, HasSubstr(c.out));
  }
  EXPECT_THAT(run.out, Not(HasSubstr("quarn")));  // the banner shows only on a clean parse
  if (c.errLine.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    static const std::regex kStamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} \[error\] ([^\n]*)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(run.err, m, kStamped)) << run.err;
    EXPECT_EQ(m[1].str(), c.errLine);
  }
}

const std::string kHelpStart = "Usage: strell [options] [arguments...]\nstrell-------------------------> x\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Strell, StrellEnds,
    ::testing::Values(
        EndCase{"NoArguments", {}, {}, kEmptyBuild, 1, kHelpStart,
                "Required flags \"token, openid, remote-addr, local-addr\" not set"},
        EndCase{"DefaultsDoNotSatisfyRequired", {"-t", "x", "-o", "y"}, {}, kEmptyBuild, 1, kHelpStart,
                "Required flags \"remote-addr, local-addr\" not set"},
        EndCase{"OneRequiredMissing", {"-o", "y", "-r", "gw:1"}, {{"strell_local_addr", ""}}, kEmptyBuild, 1,
                kHelpStart, "Required flag \"token\" not set"},
        EndCase{"VerboseLosesToRequired", {"--verbose"}, {{"strell_auth_token", "tk"}}, kEmptyBuild, 1, kHelpStart,
                "Required flags \"openid, remote-addr, local-addr\" not set"},
        EndCase{"VersionAliasEmptyBuild", {"-v"}, {}, kEmptyBuild, 0, "strell version (/)\n", ""},
        EndCase{"VersionStampedBuild", {"--version"}, {}, kStampedBuild, 0,
                "strell version v1.4(1.4.2/2024-03-05)\n", ""},
        EndCase{"UnknownFlag", {"--bogus"}, kRequiredEnv, kEmptyBuild, 1,
                "Incorrect Usage. flag provided but not defined: -bogus\n\n" + kHelpStart,
                "flag provided but not defined: -bogus"},
        EndCase{"MissingValue", {"-t"}, kRequiredEnv, kEmptyBuild, 1,
                "Incorrect Usage. flag needs an argument: -t\n\n", "flag needs an argument: -t"},
        EndCase{"BadSwitchVariable", {}, With(kRequiredEnv, {{"strell_proxy_global", "yes"}}), kEmptyBuild, 1, "",
                "invalid boolean value \"yes\" for strell_proxy_global (flag global): want 1, t, T, true, True, "
                "TRUE, 0, f, F, false, False or FALSE"}),
    [](const auto& info) { return info.param.label; });
// clang-format on

TEST(Strell, VerbosePrintsTheBanner) {
  Parsed empty = ParseStrell({"-V"}, kRequiredEnv);
  ASSERT_TRUE(std::holds_alternative<Exit>(empty.result));
  EXPECT_EQ(std::get<Exit>(empty.result).status, 0);
  EXPECT_EQ(empty.err, "");
  static const std::regex kBanner(
      "quarn   version: \n"
      "[a-z+][a-z+ ]{7}version: [^\n]+\n"  // the compiler, in the column of the line above
      "git   commit:  \n"
      "git   tag:     \n"
      "git   branch:  \n"
      "build time:    \n");
  EXPECT_TRUE(std::regex_match(empty.out, kBanner)) << empty.out;

  Parsed stamped = ParseStrell({"--verbose"}, kRequiredEnv, kStampedBuild);
  EXPECT_THAT(stamped.out, ::testing::StartsWith("quarn   version: 1.4.2\n"));
  EXPECT_THAT(stamped.out, ::testing::EndsWith("git   commit:  abc123\ngit   tag:     v1.4\ngit   branch:  main\n"
                                               "build time:    2024-03-05\n"));
}

TEST(Strell, HelpShowsEveryFlagWithItsVariable) {
  Parsed run = ParseStrell({"--help"}, {});
  ASSERT_TRUE(std::holds_alternative<Exit>(run.result));
  EXPECT_EQ(std::get<Exit>(run.result).status, 0) << "no required flag is asked for";
  EXPECT_EQ(run.err, "");
  for (const auto& flag : StrellApp(kEmptyBuild).flags) {
    EXPECT_THAT(run.out, HasSubstr("--" + flag.name + (flag.kind == util::cli::FlagKind::Switch ? "" : " value")))
        << flag.name;
    if (!flag.envVar.empty()) EXPECT_THAT(run.out, HasSubstr("[$" + flag.envVar + "]")) << flag.name;
  }
  EXPECT_THAT(run.out, HasSubstr("(default: \"localhost:32101\") (required) [$strell_local_addr]"));
  EXPECT_THAT(run.out, HasSubstr("(required, or --token-file) [$strell_auth_token]"));
  EXPECT_THAT(run.out, Not(HasSubstr("(repeatable)")));
}

}  // namespace
}  // namespace strell

#include "pkg/util/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <sstream>

#include "pkg/util/test_env.h"

namespace util::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A small program that has every kind of flag.
App DemoApp() {
  return App{
      .name = "demo",
      .usage = "a demo program",
      .version = "v1(2/3)",
      .flags =
          {
              Flag{.kind = FlagKind::String,
                   .name = "name",
                   .aliases = {"n", "who"},
                   .usage = "who to greet",
                   .envVar = "DEMO_NAME",
                   .required = true,
                   .alternative = "name-file"},
              Flag{.kind = FlagKind::String,
                   .name = "port",
                   .usage = "port to use",
                   .envVar = "DEMO_PORT",
                   .defaultText = "80"},
              Flag{.kind = FlagKind::Switch, .name = "loud", .aliases = {"L"}, .usage = "shout", .envVar = "DEMO_LOUD"},
              Flag{.kind = FlagKind::StringList,
                   .name = "tag",
                   .usage = "a tag",
                   .envVar = "DEMO_TAGS",
                   .defaultList = {"a", "b"}},
              Flag{.kind = FlagKind::String, .name = "secret", .usage = "not for the help text", .hidden = true},
              Flag{.kind = FlagKind::String,
                   .name = "name-file",
                   .usage = "file with the name",
                   .envVar = "DEMO_NAME_FILE",
                   .alternative = "name"},
          },
  };
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : "|") + item;
  return "[" + text + "]";
}

struct Parsed {
  Outcome outcome;
  std::string out;
  std::string err;
};

Parsed ParseDemo(const std::vector<std::string>& args, const Environment& env) {
  std::ostringstream out, err;
  App app = DemoApp();
  Outcome outcome = Parse(app, args, env, out, err);
  return Parsed{std::move(outcome), out.str(), err.str()};
}

// An error that ends the run is one error line of the log: local date and time with the offset, the
// level, then the text.
void ExpectErrorLine(const std::string& err, const std::string& text) {
  static const std::regex kStamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} \[error\] ([^\n]*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(err, m, kStamped)) << err;
  EXPECT_EQ(m[1].str(), text);
}

struct RunCase {
  std::string label;
  std::vector<std::string> args;
  Environment env;
  std::string name, port, loud, tag;  // values read back; loud as "on"/"off", tag as [a|b]
  std::vector<std::string> rest;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class ParseRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ParseRuns, ReadsValues) {
  const RunCase& c = GetParam();
  Parsed run = ParseDemo(c.args, c.env);
  ASSERT_TRUE(std::holds_alternative<Context>(run.outcome)) << run.out << run.err;
  const auto& ctx = std::get<Context>(run.outcome);
  EXPECT_EQ(ctx.String("name"), c.name);
  EXPECT_EQ(ctx.String("port"), c.port);
  EXPECT_EQ(ctx.Switch("loud") ? "on" : "off", c.loud);
  EXPECT_EQ(Joined(ctx.StringList("tag")), c.tag);
  EXPECT_EQ(ctx.Args(), c.rest);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cli, ParseRuns,
    ::testing::Values(
        RunCase{"Defaults", {"--name", "x"}, {}, "x", "80", "off", "[a|b]", {}},
        RunCase{"OneDash", {"-name", "x", "-port", "8080", "-loud"}, {}, "x", "8080", "on", "[a|b]", {}},
        RunCase{"Joined", {"--name=x=y", "-port=", "--tag=t1"}, {}, "x=y", "", "off", "[t1]", {}},
        RunCase{"Aliases", {"-n", "x", "--who", "y", "-L"}, {}, "y", "80", "on", "[a|b]", {}},
        RunCase{"ValueMayLookLikeAFlag", {"--name", "--loud"}, {}, "--loud", "80", "off", "[a|b]", {}},
        RunCase{"SwitchJoinedTruth", {"-n", "x", "--loud=true", "-L=0", "--loud=T"}, {}, "x", "80", "on", "[a|b]", {}},
        RunCase{"SwitchJoinedFalse", {"-n", "x", "--loud", "--loud=FALSE"}, {}, "x", "80", "off", "[a|b]", {}},
        RunCase{"FromEnvironment", {},
                {{"DEMO_NAME", "env"}, {"DEMO_PORT", "81"}, {"DEMO_LOUD", "True"}, {"DEMO_TAGS", " c , d,e "}},
                "env", "81", "on", "[c|d|e]", {}},
        RunCase{"EmptyEnvironmentCountsAsGiven", {}, {{"DEMO_NAME", ""}, {"DEMO_LOUD", ""}},
                "", "80", "off", "[a|b]", {}},
        RunCase{"CommandLineBeatsEnvironment", {"-n", "cli", "--port", "82", "--tag", "x", "--tag", "y"},
                {{"DEMO_NAME", "env"}, {"DEMO_PORT", "81"}, {"DEMO_TAGS", "c,d"}},
                "cli", "82", "off", "[x|y]", {}},
        RunCase{"EnvironmentSwitchOff", {"-n", "x"}, {{"DEMO_LOUD", "0"}}, "x", "80", "off", "[a|b]", {}},
        RunCase{"StopsAtFirstArgument", {"-n", "x", "file", "--loud"}, {},
                "x", "80", "off", "[a|b]", {"file", "--loud"}},
        RunCase{"DoubleDashEndsFlags", {"-n", "x", "--", "-L"}, {}, "x", "80", "off", "[a|b]", {"-L"}},
        RunCase{"SingleDashIsAnArgument", {"-n", "x", "-", "-L"}, {}, "x", "80", "off", "[a|b]", {"-", "-L"}}),
    [](const auto& info) { return info.param.label; });
// clang-format on

struct EndCase {
  std::string label;
  std::vector<std::string> args;
  Environment env;
  int status;
  std::string out;      // a fragment standard output must hold ("" for none at all)
  std::string errLine;  // the stamped error line's text ("" for no error)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

class ParseEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ParseEnds, ReportsAndExits) {
  const EndCase& c = GetParam();
  Parsed run = ParseDemo(c.args, c.env);
  ASSERT_TRUE(std::holds_alternative<Exit>(run.outcome));
  EXPECT_EQ(std::get<Exit>(run.outcome).status, c.status);
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_THAT(run.out, HasSubstr(c.out));
  }
  if (c.errLine.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    ExpectErrorLine(run.err, c.errLine);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cli, ParseEnds,
    ::testing::Values(
        EndCase{"VersionSkipsRequired", {"--version"}, {}, 0, "demo version v1(2/3)\n", ""},
        EndCase{"VersionAlias", {"-v", "-port", "1"}, {}, 0, "demo version v1(2/3)\n", ""},
        EndCase{"Help", {"--help"}, {}, 0, "Usage: demo [options] [arguments...]\na demo program\n\nOptions:\n", ""},
        EndCase{"HelpAliasSkipsRequiredAndConflicts", {"-h", "-n", "x", "--name-file", "f"}, {}, 0, "Options:\n", ""},
        EndCase{"RequiredOne", {"--port", "1"}, {}, 1, "Usage: demo [options] [arguments...]\n",
                "Required flag \"name\" not set"},
        EndCase{"AlternativesExcludeEachOther", {"-n", "x", "--name-file", "f"}, {}, 1, "",
                "flags name ($DEMO_NAME) and name-file ($DEMO_NAME_FILE) exclude each other: give one"},
        EndCase{"AlternativeFromEnvironmentToo", {"--name-file", "f"}, {{"DEMO_NAME", "x"}}, 1, "",
                "flags name ($DEMO_NAME) and name-file ($DEMO_NAME_FILE) exclude each other: give one"},
        EndCase{"UnknownFlag", {"-n", "x", "--bogus"}, {}, 1,
                "Incorrect Usage. flag provided but not defined: -bogus\n\nUsage: demo",
                "flag provided but not defined: -bogus"},
        EndCase{"UnknownBeforeVersion", {"--bogus", "-v"}, {}, 1, "Incorrect Usage. ",
                "flag provided but not defined: -bogus"},
        EndCase{"MissingValue", {"--port"}, {}, 1, "Incorrect Usage. flag needs an argument: -port\n\n",
                "flag needs an argument: -port"},
        EndCase{"BadSyntax", {"---name", "x"}, {}, 1, "Incorrect Usage. bad flag syntax: ---name\n\n",
                "bad flag syntax: ---name"},
        EndCase{"BadJoinedSwitch", {"-n", "x", "--loud=yes"}, {}, 1, "Incorrect Usage. ",
                "invalid boolean value \"yes\" for -loud"},
        EndCase{"BadEnvironmentSwitch", {"-n", "x"}, {{"DEMO_LOUD", "yes"}}, 1, "",
                "invalid boolean value \"yes\" for DEMO_LOUD (flag loud): want 1, t, T, true, True, TRUE, 0, f, "
                "F, false, False or FALSE"}),
    [](const auto& info) { return info.param.label; });
// clang-format on

TEST(Cli, SwitchDoesNotTakeTheNextArgument) {
  Parsed run = ParseDemo({"-n", "x", "--loud", "true", "-port", "1"}, {});
  ASSERT_TRUE(std::holds_alternative<Context>(run.outcome));
  const auto& ctx = std::get<Context>(run.outcome);
  EXPECT_TRUE(ctx.Switch("loud"));
  EXPECT_EQ(ctx.String("port"), "80");
  EXPECT_EQ(ctx.Args(), (std::vector<std::string>{"true", "-port", "1"}));
}

TEST(Cli, IsSetCountsCommandLineAndEnvironment) {
  Parsed run = ParseDemo({"-L"}, {{"DEMO_NAME", "x"}});
  ASSERT_TRUE(std::holds_alternative<Context>(run.outcome));
  const auto& ctx = std::get<Context>(run.outcome);
  EXPECT_TRUE(ctx.IsSet("who"));
  EXPECT_TRUE(ctx.IsSet("loud"));
  EXPECT_FALSE(ctx.IsSet("port"));
  EXPECT_FALSE(ctx.IsSet("version"));
  EXPECT_THROW(ctx.String("nope"), std::logic_error);
  EXPECT_THROW(ctx.String("loud"), std::logic_error);
}

TEST(Cli, AlternativeSatisfiesRequired) {
  Parsed run = ParseDemo({"--name-file", "f"}, {});
  ASSERT_TRUE(std::holds_alternative<Context>(run.outcome)) << run.out << run.err;
  EXPECT_EQ(std::get<Context>(run.outcome).String("name-file"), "f");
}

TEST(Cli, HelpListsVisibleFlagsWithDefaultsAndVariables) {
  std::string help = HelpText(DemoApp());
  EXPECT_THAT(
      help, HasSubstr("--name value, -n value, --who value   who to greet (required, or --name-file) [$DEMO_NAME]\n"));
  EXPECT_THAT(help, HasSubstr("--port value"));
  EXPECT_THAT(help, HasSubstr("port to use (default: \"80\") [$DEMO_PORT]\n"));
  EXPECT_THAT(help, HasSubstr("shout (default: off) [$DEMO_LOUD]\n"));
  EXPECT_THAT(help, HasSubstr("a tag (default: \"a\", \"b\") (may be repeated) [$DEMO_TAGS]\n"));
  EXPECT_THAT(help, HasSubstr("--help, -h"));
  EXPECT_THAT(help, HasSubstr("--version, -v"));
  EXPECT_THAT(help, Not(HasSubstr("secret")));
}

TEST(Cli, ProcessAdapters) {
  const char* argv[] = {"demo", "-n", "x"};
  EXPECT_EQ(ArgsOf(3, argv), (std::vector<std::string>{"-n", "x"}));
  ASSERT_EQ(util::testing::SetEnv("CLI_TEST_ADAPTER", "a=b"), 0);
  Environment env = ProcessEnvironment();
  util::testing::UnsetEnv("CLI_TEST_ADAPTER");
  ASSERT_TRUE(env.contains("CLI_TEST_ADAPTER"));
  EXPECT_EQ(env.at("CLI_TEST_ADAPTER"), "a=b");
}

}  // namespace
}  // namespace util::cli

#include "app/strell/service_arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

namespace strell {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// Options given every way the command line allows come back the same from the service's arguments,
// the token from its file and nowhere on the command line; defaults are not repeated.
TEST(ServiceArguments, GiveTheServiceTheSameOptionsWithoutTheToken) {
  const fs::path tokenFile =
      fs::temp_directory_path() / ("strell-service-token-" + std::to_string(std::random_device()()));
  std::ofstream(tokenFile, std::ios::binary) << "s3cret-token\n";
  struct Case {
    std::vector<std::string> args;
    util::cli::Environment env;
    std::vector<std::string> serviceArgs;  // when given, exactly these: no defaults, no built-in key
  } cases[] = {
      {{"-t", "s3cret-token", "-o", "me", "-r", "gw.example:31251", "-l", ":32101"},
       {},
       {"--token-file", tokenFile.string(), "--openid", "me", "--remote-addr", "gw.example:31251", "--local-addr",
        ":32101"}},
      {{"--token-file",
        tokenFile.string(),
        "--routes",
        "10.1.0.0/16",
        "--routes",
        "192.168.0.0/24",
        "--global",
        "--exit",
        "-d",
        "--exit-cb",
        "http://127.0.0.1:9/bye?a=1&b=2",
        "--ctl-addr",
        "127.0.0.1:7070",
        "--ctl-allow-origin",
        "http://app.local:8080",
        "--metrics-addr",
        "9100",
        "--idle-timeout",
        "60",
        "--table-key",
        "a key with blanks",
        "--next-cipher",
        "--tun-device",
        "my adapter"},
       {{"strell_auth_openid", "env id"}, {"strell_remote_addr", "gw:1"}, {"strell_local_addr", "localhost:2"}},
       {}},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    auto given = ParseCommandLine(c.args, c.env, out, err);
    ASSERT_TRUE(std::holds_alternative<StrellOptions>(given)) << err.str();
    const auto& want = std::get<StrellOptions>(given);

    std::vector<std::string> serviceArgs = ServiceArguments(want, tokenFile.string());
    EXPECT_THAT(serviceArgs, Not(Contains("s3cret-token")));
    if (!c.serviceArgs.empty()) EXPECT_EQ(serviceArgs, c.serviceArgs);
    auto got = ParseCommandLine(serviceArgs, {}, out, err);
    ASSERT_TRUE(std::holds_alternative<StrellOptions>(got)) << err.str();
    StrellOptions expected = want;
    expected.tokenFile = tokenFile.string();
    EXPECT_EQ(std::get<StrellOptions>(got), expected) << WindowsCommandLine(serviceArgs);
  }
  fs::remove(tokenFile);
}

TEST(ServiceArguments, QuoteForTheWindowsCommandLine) {
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"plain", "plain"},
      {R"(C:\Program Files\strell\strell.exe)", R"("C:\Program Files\strell\strell.exe")"},
      {"", R"("")"},
      {R"(C:\dir\)", R"(C:\dir\)"},           // no quotes needed: backslashes stay
      {R"(C:\my dir\)", R"("C:\my dir\\")"},  // doubled before the closing quote
      {R"(say "hi")", R"("say \"hi\"")"},     //
      {R"(a\"b)", R"("a\\\"b")"},             // a backslash before a quote
      {"tab\there", "\"tab\there\""},         //
      {R"(http://h/x?a=1&b=2)", R"(http://h/x?a=1&b=2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted) << c.arg;

#ifdef _WIN32
  // And the system's own parser gives each back unchanged.
  std::vector<std::string> args{"strell.exe"};
  for (const auto& c : cases) args.push_back(c.arg);
  std::string line = WindowsCommandLine(args);
  std::wstring wide(line.begin(), line.end());
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(static_cast<size_t>(argc), args.size()) << line;
  for (int i = 0; i < argc; ++i) {
    std::wstring w(argv[i]);
    EXPECT_EQ(std::string(w.begin(), w.end()), args[i]);
  }
  LocalFree(argv);
#endif
}

}  // namespace
}  // namespace strell

// The strell program's command line, end to end: exit statuses and what reaches the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

// Environment that clears every variable strell reads, so the host's settings cannot leak in.
std::map<std::string, std::string> cleanEnv(std::map<std::string, std::string> extra = {}) {
  std::map<std::string, std::string> env;
  for (const char* name :
       {"strell_auth_token", "strell_auth_token_file", "strell_metrics_addr", "strell_auth_openid", "strell_tun_device",
        "strell_proxy_global", "strell_routes", "strell_remote_addr", "strell_exit_cb", "strell_ctl_addr",
        "strell_local_addr", "strell_table_key", "strell_next_cipher_key", "strell_next_cipher"})
    env[name] = "\x01";
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

TEST(StrellCommandLine, EndingCases) {
  TargetServer busy(TargetServer::Silent);
  std::string busyAddr = "127.0.0.1:" + std::to_string(busy.Port());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string stdoutHas, stderrHas;
  } cases[] = {
      {"no arguments", {}, {}, 1, "", R"(Required flags "token, openid, remote-addr, local-addr" not set)"},
      {"version flag", {"-v"}, {}, 0, "strell version ", ""},
      {"help", {"--help"}, {}, 0, "  --token-file value", ""},
      {"help alias", {"-h"}, {}, 0, "[$strell_auth_token_file]", ""},
      {"verbose banner",
       {"-t", "a", "-o", "b", "-r", "x:1", "-l", "127.0.0.1:0", "--verbose"},
       {},
       0,
       "quarn   version: " STRELL_VERSION "\n",
       ""},
      {"verbose loses to missing flags", {"--verbose"}, {}, 1, "", "Required flags"},
      {"unknown flag", {"--nope"}, {}, 1, "Incorrect Usage.", "[error] flag provided but not defined: -nope"},
      {"service commands are Windows'", {"service", "install"}, {}, 1, "", "install strell.service for systemd"},
      {"bad switch variable",
       {"-t", "a", "-o", "b", "-r", "x:1", "-l", "y:1"},
       {{"strell_proxy_global", "maybe"}},
       1,
       "",
       ""},
      {"bad table key",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0", "--table-key", "abc"},
       {},
       1,
       "",
       "invalid key"},
      {"short next-cipher key",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0", "--next-cipher-key", "short"},
       {},
       1,
       "",
       "invalid next-cipher key: key size error: need 32 bytes"},
      {"long next-cipher key from the environment",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0"},
       {{"strell_next_cipher_key", std::string(33, 'k')}},
       1,
       "",
       "invalid next-cipher key: key size error: need 32 bytes"},
      {"busy listen address",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", busyAddr},
       {},
       1,
       "",
       "[error] SOCKS5 listener: listen tcp " + busyAddr + ": bind: address already in use"},
      {"busy control address",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0", "--ctl-addr", busyAddr},
       {},
       1,
       "",
       "[error] control endpoint: listen tcp " + busyAddr + ": bind: address already in use"},
      {"busy metrics address",
       {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0"},
       {{"strell_metrics_addr", busyAddr}},
       1,
       "",
       "[error] metrics: listen tcp " + busyAddr + ": bind: address already in use"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {StrellPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Process p(argv, cleanEnv(c.env));
    auto status = p.Wait(5s);
    ASSERT_TRUE(status.has_value()) << c.name << " did not end";
    EXPECT_EQ(*status, c.status) << c.name << "\n" << p.Stderr();
    EXPECT_NE(p.Stdout().find(c.stdoutHas), std::string::npos) << c.name << "\n" << p.Stdout();
    EXPECT_NE(p.Stderr().find(c.stderrHas), std::string::npos) << c.name << "\n" << p.Stderr();
  }
}

// The build strings: the project's version, git's when built from this checkout, and a build time
// with its zone either way (the commit's time, or SOURCE_DATE_EPOCH in a package build).
TEST(StrellCommandLine, VersionComesFromTheBuild) {
  const bool fromGit = std::filesystem::exists(STRELL_SOURCE_DIR "/.git");
  const std::string version = std::regex_replace(STRELL_VERSION, std::regex(R"(\.)"), R"(\.)");
  const std::string build = (fromGit ? R"(([0-9a-z.-]+)\()" : R"(()\()") + version + "/";
  const std::string time = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}([+-]\d{2}:\d{2}|Z)\))";
  for (const auto& program : {StrellPath(), GatewayPath()}) {
    Process p({program, "--version"}, cleanEnv());
    ASSERT_EQ(p.Wait(), 0) << program;
    std::string name = std::filesystem::path(program).filename();
    EXPECT_TRUE(std::regex_match(p.Stdout(), std::regex(name + " version " + build + time + "\n"))) << p.Stdout();
  }
  if (fromGit) {
    Process banner({StrellPath(), "-t", "a", "-o", "b", "-r", "x:1", "-l", "y:1", "--verbose"}, cleanEnv());
    ASSERT_EQ(banner.Wait(), 0);
    EXPECT_TRUE(std::regex_search(banner.Stdout(), std::regex("git   commit:  [0-9a-f]{40}\n"))) << banner.Stdout();
    EXPECT_TRUE(std::regex_search(banner.Stdout(), std::regex("git   branch:  \\S+\n"))) << banner.Stdout();
  }
}

// A token file holds a secret: its content never reaches the terminal, whatever goes wrong.
TEST(StrellCommandLine, TokenFile) {
  const std::string dir = testing::TempDir() + "token-file-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto file = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name) << content;
    return dir + "/" + name;
  };
  const std::string secret = "s3cret-token-value";
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stderrHas;
  } cases[] = {
      {"missing file",
       {"--token-file", dir + "/absent"},
       {},
       "token-file \"" + dir + "/absent\": No such file or directory"},
      {"empty file", {"--token-file", file("empty", "")}, {}, "token-file \"" + dir + "/empty\": empty"},
      {"only a line end", {"--token-file", file("newline", "\n")}, {}, "token-file \"" + dir + "/newline\": empty"},
      {"a directory", {"--token-file", dir}, {}, "token-file \"" + dir + "\": not a regular file"},
      {"a FIFO nobody writes to", {"--token-file", fifo}, {}, "token-file \"" + fifo + "\": not a regular file"},
      {"too large",
       {"--token-file", file("large", secret + std::string(5000, 'x'))},
       {},
       "token-file \"" + dir + "/large\": larger than 4096 bytes"},
      {"with --token",
       {"--token-file", file("good", secret + "\n"), "-t", secret},
       {},
       "flags token ($strell_auth_token) and token-file ($strell_auth_token_file) exclude each other: give one"},
      {"with the token's variable",
       {"--token-file", file("good", secret + "\n")},
       {{"strell_auth_token", secret}},
       "flags token ($strell_auth_token) and token-file ($strell_auth_token_file) exclude each other: give one"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {StrellPath(), "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Process p(argv, cleanEnv(c.env));
    EXPECT_EQ(p.Wait(), 1) << c.name << "\n" << p.Stderr();
    EXPECT_NE(p.Stderr().find("[error] " + c.stderrHas), std::string::npos) << c.name << "\n" << p.Stderr();
    EXPECT_EQ(p.Stderr().find(secret), std::string::npos) << c.name << ": the token was shown";
  }
  std::filesystem::remove_all(dir);
}

// The token read from the file, without its line end, is the one the gateway accepts.
TEST(StrellCommandLine, TokenFromAFileIsAccepted) {
  TargetServer echo(TargetServer::Echo);
  const std::string path = testing::TempDir() + "token-" + std::to_string(getpid());
  for (const char* ending : {"\n", "\r\n", ""}) {
    ChainOptions options;
    std::ofstream(path) << options.acceptedToken << ending;
    options.clientTokenFile = path;
    options.clientToken = "";
    Chain chain(options);
    Socket app(chain.ProxyPort());
    ASSERT_EQ(Socks5Connect(app, echo.Port()).Rep(), 0) << chain.client->Stderr();
    app.SendAll("hi");
    EXPECT_EQ(app.RecvExactly(2), "hi");
    EXPECT_EQ(chain.client->Stderr().find(options.acceptedToken), std::string::npos) << "the token was logged";
  }
  std::filesystem::remove(path);
}

TEST(GatewayCommandLine, HelpAndVersion) {
  Process help({GatewayPath(), "--help"});
  ASSERT_EQ(help.Wait(), 0);
  EXPECT_NE(help.Stdout().find("destination range to refuse, e.g. 10.0.0.0/8 (may be repeated) [$strell_gateway_deny]"),
            std::string::npos)
      << help.Stdout();
  EXPECT_EQ(help.Stdout().find("(repeatable)"), std::string::npos);
  EXPECT_NE(help.Stdout().find("(default: \"localhost:31251\") [$strell_gateway_listen]"), std::string::npos);
  Process unknown({GatewayPath(), "--nope"});
  EXPECT_EQ(unknown.Wait(), 1);
  EXPECT_NE(unknown.Stdout().find("Incorrect Usage."), std::string::npos);
}

TEST(StrellCommandLine, SettingsFromTheEnvironmentAreEnough) {
  int port = FreePort();
  Process p({StrellPath()}, cleanEnv({{"strell_auth_token", "tok"},
                                      {"strell_auth_openid", "me"},
                                      {"strell_remote_addr", "127.0.0.1:1"},
                                      {"strell_local_addr", "127.0.0.1:" + std::to_string(port)}}));
  EXPECT_TRUE(WaitForPort(port)) << p.Stderr();
  EXPECT_TRUE(p.WaitForStderr("[socks5] "));
  EXPECT_TRUE(p.WaitForStderr("[info] local listen addr 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(p.WaitForStderr("[info] remote listen addr 127.0.0.1:1"));
}

}  // namespace
}  // namespace testsupport

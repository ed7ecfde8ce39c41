// The strell program's command line, end to end: exit statuses and what reaches the terminal.
#include <gtest/gtest.h>

#include "tests/support/chain.h"
#include "tests/support/net.h"

namespace testsupport {
namespace {

// Environment that clears every variable strell reads, so the host's settings cannot leak in.
std::map<std::string, std::string> cleanEnv(std::map<std::string, std::string> extra = {}) {
  std::map<std::string, std::string> env;
  for (const char* name : {"strell_auth_token", "strell_auth_openid", "strell_tun_device", "strell_proxy_global",
                           "strell_routes", "strell_remote_addr", "strell_exit_cb", "strell_ctl_addr",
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
      {"version flag", {"-v"}, {}, 0, "strell version (/)", ""},
      {"verbose banner", {"-t", "a", "-o", "b", "-r", "x:1", "-l", "127.0.0.1:0", "--verbose"}, {}, 0, "quarn   version: \n", ""},
      {"verbose loses to missing flags", {"--verbose"}, {}, 1, "", "Required flags"},
      {"unknown flag", {"--nope"}, {}, 1, "Incorrect Usage.", ""},
      {"bad switch variable", {"-t", "a", "-o", "b", "-r", "x:1", "-l", "y:1"}, {{"strell_proxy_global", "maybe"}}, 1, "", ""},
      {"bad table key", {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0", "--table-key", "abc"}, {}, 1, "",
       "invalid key"},
      {"short next-cipher key", {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0", "--next-cipher-key", "short"},
       {}, 1, "", "invalid next-cipher key: key size error: need 32 bytes"},
      {"long next-cipher key from the environment", {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", "127.0.0.1:0"},
       {{"strell_next_cipher_key", std::string(33, 'k')}}, 1, "", "invalid next-cipher key: key size error: need 32 bytes"},
      {"busy listen address", {"-t", "a", "-o", "b", "-r", "127.0.0.1:1", "-l", busyAddr}, {}, 1, "", "listen tcp " + busyAddr + ": bind: address already in use"},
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

TEST(StrellCommandLine, SettingsFromTheEnvironmentAreEnough) {
  int port = FreePort();
  Process p({StrellPath()}, cleanEnv({{"strell_auth_token", "tok"}, {"strell_auth_openid", "me"},
                                     {"strell_remote_addr", "127.0.0.1:1"},
                                     {"strell_local_addr", "127.0.0.1:" + std::to_string(port)}}));
  EXPECT_TRUE(WaitForPort(port)) << p.Stderr();
  EXPECT_TRUE(p.WaitForStderr("[socks5] "));
  EXPECT_TRUE(p.WaitForStderr("[info] local listen addr 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(p.WaitForStderr("[info] remote listen addr 127.0.0.1:1"));
}

}  // namespace
}  // namespace testsupport

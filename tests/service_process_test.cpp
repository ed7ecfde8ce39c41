// Both programs under a service manager, with a real datagram socket standing in for systemd's
// notification socket and a JOURNAL_STREAM naming their standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/chain.h"
#include "tests/support/net.h"
#include "tests/support/notify_socket.h"

namespace testsupport {
namespace {

// Checks what the two programs tell a service manager about starting, stopping and failing, and
// how their log lines change under the journal. Programs supplies a command line for each program
// with ports picked beforehand, so a test can probe the listeners or swap an address before it
// starts the Process. UnderJournal starts a program through a shell instead, because the identity
// of its standard error is known only inside the child.
std::string Loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  std::vector<int> ports;  // every listener, each bound before READY=1
};

// `gatewayPort` is only where strell will connect for sessions; it need not have a listener for
// these tests. The metrics address must stay the last argument of both command lines, because a
// test replaces argv.back() to make it fail.
std::vector<Program> Programs(int gatewayPort) {
  int socksPort = FreePort(), controlPort = FreePort(), clientMetrics = FreePort(), listenPort = FreePort(),
      gatewayMetrics = FreePort();
  return {
      {"strell",
       {StrellPath(), "-t", "tok", "-o", "me", "-r", Loopback(gatewayPort), "-l", Loopback(socksPort), "--ctl-addr",
        Loopback(controlPort), "--metrics-addr", Loopback(clientMetrics)},
       {},
       {socksPort, controlPort, clientMetrics}},
      {"strell-gateway",
       {GatewayPath(), "--listen", Loopback(listenPort), "--metrics-addr", Loopback(gatewayMetrics)},
       {{"strell_gateway_tokens", "tok"}},
       {listenPort, gatewayMetrics}},
  };
}

TEST(Service, ReadyOnceEveryListenerIsBoundAndStoppingOnTerminate) {
  for (Program& p : Programs(FreePort())) {
    // A new socket for each program keeps one program's messages from being read as the other's.
    NotifySocket notify;
    p.env["NOTIFY_SOCKET"] = notify.Path();
    Process process(p.argv, p.env);
    ASSERT_EQ(notify.Next(), "READY=1") << p.name << "\n" << process.Stderr();
    // With no time allowed for waiting, a port passes only if it is already bound when READY=1 has
    // been read.
    for (int port : p.ports)
      EXPECT_TRUE(WaitForPort(port, 0ms)) << p.name << ": port " << port << " not bound at READY=1";
    ASSERT_EQ(kill(process.Pid(), SIGTERM), 0);
    EXPECT_EQ(notify.Next(), "STOPPING=1") << p.name;
    // Requires only that the process ends; its exit status is left open.
    EXPECT_TRUE(process.Wait().has_value()) << p.name << " did not end on SIGTERM";
  }
}

TEST(Service, NoReadinessWhenAListenerCannotBind) {
  TargetServer busy(TargetServer::Silent);
  for (Program& p : Programs(FreePort())) {
    p.argv.back() = Loopback(busy.Port());  // the metrics address is taken
    NotifySocket notify;
    p.env["NOTIFY_SOCKET"] = notify.Path();
    Process process(p.argv, p.env);
    // Waiting for the exit first means the process can send nothing more, so a short wait for a
    // message is enough to prove there was none.
    EXPECT_EQ(process.Wait(), 1) << p.name;
    EXPECT_EQ(notify.Next(200ms), "") << p.name;
    EXPECT_NE(process.Stderr().find("[error] metrics: listen tcp " + Loopback(busy.Port()) +
                                    ": bind: address already in use"),
              std::string::npos)
        << p.name << "\n"
        << process.Stderr();
  }
}

// Runs `argv` with JOURNAL_STREAM naming its standard error (`matching`) or some other file.
std::unique_ptr<Process> UnderJournal(std::vector<std::string> argv, std::map<std::string, std::string> env,
                                      bool matching) {
  // stat prints the device and inode that JOURNAL_STREAM holds. It inherits the shell's standard
  // error, so fd 2 gives the matching file, while its fd 1 is the pipe of the command substitution
  // and so names a different one. exec then puts the program in the shell's place, so Process sees
  // the program's own exit.
  std::string command = matching ? "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$@\""
                                 : "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/1) exec \"$@\"";
  // The final "sh" becomes $0, so that "$@" expands to exactly the original command.
  argv.insert(argv.begin(), {"/bin/sh", "-c", command, "sh"});
  return std::make_unique<Process>(argv, env);
}

TEST(Service, JournalGetsPrioritiesOnlyWhenItIsStandardError) {
  TargetServer echo(TargetServer::Echo);
  for (bool matching : {true, false}) {
    ChainOptions options;
    Chain chain(options);
    int port = FreePort();
    // A second strell, apart from the chain's own, because only this one runs under the shell; it
    // shares the chain's gateway.
    auto client = UnderJournal({StrellPath(), "-t", options.clientToken, "-o", "me", "-r",
                                Loopback(chain.GatewayPort()), "-l", Loopback(port)},
                               {}, matching);
    ASSERT_TRUE(client->WaitForStderr("local listen addr")) << client->Stderr();
    {
      Socket app(port);
      ASSERT_EQ(Socks5Connect(app, echo.Port()).Rep(), 0);
    }
    {
      Socket app(port);
      Socks5Connect(app, FreePort());  // refused by the gateway: a failed session
    }
    // Both sessions must have written their records before the lines are counted: one granted and
    // one refused.
    ASSERT_TRUE(client->WaitForStderr("] {", 5s, 2)) << client->Stderr();
    // Every line starts with the priority of its level, and only when standard error is the journal.
    const std::pair<const char*, const char*> levels[] = {{"[info] ", "<6>"}, {"[warn] ", "<4>"}, {"[error] ", "<3>"}};
    auto lines = client->StderrLines("[socks5] ");
    EXPECT_GE(lines.size(), 4u) << client->Stderr();
    for (const auto& line : lines) {
      std::string priority;
      for (const auto& [tag, number] : levels)
        if (line.find(tag) != std::string::npos) priority = matching ? number : "";
      // rfind at position 0 is a test for the start of the line. Without the journal `priority`
      // stays empty, so a stray "<6>" in front of the tag would fail here.
      EXPECT_EQ(line.rfind(priority + "[socks5] ", 0), 0u) << line;
    }
    EXPECT_EQ(client->StderrLines("[warn] {").size(), 1u) << "the refused session is a warning: " << client->Stderr();
    EXPECT_EQ(client->StderrLines("[info] {").size(), 1u);

    // A start-up failure: priority, time and level like every other line.
    TargetServer busy(TargetServer::Silent);
    auto failing = UnderJournal({StrellPath(), "-t", "x", "-o", "me", "-r", Loopback(chain.GatewayPort()), "-l",
                                 Loopback(FreePort()), "--ctl-addr", Loopback(busy.Port())},
                                {}, matching);
    EXPECT_EQ(failing->Wait(), 1);
    auto errors = failing->StderrLines("[error] control endpoint: listen tcp " + Loopback(busy.Port()));
    ASSERT_EQ(errors.size(), 1u) << failing->Stderr();
    // With the journal the line must begin "<3>[strell] ", and otherwise with "[strell] ".
    EXPECT_EQ(errors[0].rfind((matching ? "<3>" : "") + std::string("[strell] "), 0), 0u) << errors[0];
  }
}

}  // namespace
}  // namespace testsupport

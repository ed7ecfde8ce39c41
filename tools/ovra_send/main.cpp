// ovra-send: discover casting receivers, or cast this desktop to one, from the command line.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ovra_send/cast_keys.h"
#include "tools/ovra_send/command_line.h"
#include "tools/ovra_send/sender_run.h"

int main(int argc, char** argv) {
  const ovra_send::CommandLine line = ovra_send::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  int status = ovra_send::kExitError;
  switch (line.kind) {
    case ovra_send::CommandLine::Kind::Help:
      std::fputs(ovra_send::kUsage, stdout);
      std::fputs(ovra_send::kCastKeysHelp, stdout);
      return ovra_send::kExitClean;
    case ovra_send::CommandLine::Kind::Invalid:
      std::fprintf(stderr, "ovra-send: %s\nTry 'ovra-send --help'.\n", line.error.c_str());
      return ovra_send::kExitError;
    case ovra_send::CommandLine::Kind::Discover:
    case ovra_send::CommandLine::Kind::Cast: {
      // Blocked before the sender starts its threads, so they inherit it and only the run loop takes them.
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      sigaddset(&set, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &set, nullptr);
      status = line.kind == ovra_send::CommandLine::Kind::Discover ? ovra_send::RunDiscover(line.discover)
                                                                   : ovra_send::RunCast(line.cast);
    }
  }
  // The sender lives until the process ends and its threads are still running: leave without running
  // destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

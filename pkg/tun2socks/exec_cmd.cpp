#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "pkg/tun2socks/bridge.h"

extern char** environ;

namespace tun2socks {

util::Logger& packageLogger() {
  static auto* log = new std::shared_ptr<util::Logger>(util::NewDefaultLogger(""));  // lives until the process ends
  return **log;
}

util::Error execCmd(const std::string& c, const std::vector<std::string>& args) {
  std::string list = "[";
  for (size_t i = 0; i < args.size(); ++i) list += (i ? " " : "") + args[i];
  list += "]";
  packageLogger().Infof("%s %s", c.c_str(), list.c_str());

  std::vector<char*> argv{const_cast<char*>(c.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, c.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  if (rc != 0)
    packageLogger().Warnf("%s %s: %s", c.c_str(), list.c_str(), std::strerror(rc));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    packageLogger().Warnf("%s %s failed: %s", c.c_str(), list.c_str(), output.c_str());
  return {};
}

}  // namespace tun2socks

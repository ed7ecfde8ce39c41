// Children are started with fork and execvp and reaped with waitpid polling, so every wait is bounded.
#include "casting/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace casting_testing {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr auto kGrace = std::chrono::seconds(5);

pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputFile, int input) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (input >= 0) dup2(input, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::string outputFile, bool withInput)
    : outputFile_(std::move(outputFile)) {
  int pipeEnds[2] = {-1, -1};
  if (withInput && pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(argv, outputFile_, pipeEnds[0]);
  if (pipeEnds[0] >= 0) close(pipeEnds[0]);
  input_ = pipeEnds[1];
}

ChildProcess::~ChildProcess() {
  Stop();
  CloseInput();
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

bool ChildProcess::WriteInput(const std::string& text) {
  // A child that has ended leaves the pipe without a reader: that must fail the write, not end the test.
  signal(SIGPIPE, SIG_IGN);
  return input_ >= 0 && write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ChildProcess::output() const {
  std::ifstream in(outputFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) return true;
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return output().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(kPoll);
  }
  return -1;
}

void ChildProcess::Stop() {
  StopChild(pid_, kGrace);
  pid_ = -1;
}

bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ChildProcess child(argv, "/dev/null");
  return child.Wait(limit) == 0;
}

}  // namespace casting_testing

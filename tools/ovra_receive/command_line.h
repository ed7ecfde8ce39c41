// ovra-receive's command line: the options of a run, or why the arguments cannot be used.
#pragma once

#include <string>
#include <vector>

namespace ovra_receive {

struct Options {
  std::string pin;   // empty: a random one is drawn
  int port = 8188;   // control port, TCP and UDP
  std::string name;  // empty: "ovra-receive on HOST"
  int width = 0;     // window size; 0 x 0 fills the screen
  int height = 0;
  bool input = true;  // the window's mouse moves the sender's desktop
};

struct CommandLine {
  enum class Kind { Run, Help, Invalid } kind = Kind::Invalid;
  Options options;
  std::string error;  // for Invalid
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);  // without the program name
extern const char kUsage[];

}  // namespace ovra_receive

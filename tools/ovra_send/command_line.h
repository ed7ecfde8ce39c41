// ovra-send's command line: what to do, or why the arguments cannot be used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovra_send {

struct DiscoverCommand {
  bool json = false;
  int seconds = 3;  // how long to listen for receivers
};

struct CastCommand {
  std::string ip;  // empty until a receiver given by name is found
  int port = 0;
  std::string receiverName;  // as discovered, when no IP:PORT was given
  int seconds = 3;           // how long to look for receiverName
  std::string pin;
  std::string name = "ovra-send";
  bool udp = false;
  std::optional<int> screen;
  std::optional<intptr_t> window;
  // The encoding to start with; 0 keeps the sender's own choice.
  int width = 0;
  int height = 0;
  int fps = 0;
  int kbps = 0;
  bool input = false;  // the receiver's mouse moves this desktop
};

struct CommandLine {
  enum class Kind { Help, Discover, Cast, Invalid } kind = Kind::Invalid;
  DiscoverCommand discover;
  CastCommand cast;
  std::string error;  // for Invalid
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);  // without the program name
extern const char kUsage[];

}  // namespace ovra_send

#include "tools/ovra_send/start_encoding.h"

#include <cstdio>
#include <string>

#include "tools/ovra_send/event_log.h"

namespace ovra_send {

bool ApplyStartEncoding(OvraHandle sender, const CastCommand& command) {
  if (command.width == 0 && command.fps == 0 && command.kbps == 0) return true;
  std::string what;
  if (command.width != 0) what += " " + std::to_string(command.width) + "x" + std::to_string(command.height);
  if (command.fps != 0) what += " " + std::to_string(command.fps) + " fps";
  if (command.kbps != 0) what += " " + std::to_string(command.kbps) + " kbit/s";
  // 0 keeps the sender's value for each.
  const int result = OvraChangeVideoCodecParamEx(sender, command.width, command.height, command.kbps, command.fps);
  if (result != 0) {
    std::fprintf(stderr, "ovra-send: the encoding%s cannot be set (%d)\n", what.c_str(), result);
    return false;
  }
  PrintEvent("encoding" + what);
  return true;
}

}  // namespace ovra_send

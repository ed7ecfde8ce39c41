/*
 * Turns the argument list into options to run with, a request for help, or an error text.
 * ParseCommandLine reads from left to right and stops at the first bad argument or at --help; a
 * repeated option overwrites its earlier value. Values are checked by Number and Printable or in
 * place before the result is returned as usable.
 */
#include "tools/ovra_receive/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace ovra_receive {

const char kUsage[] =
    "Usage:\n"
    "  ovra-receive [--pin PIN] [--port PORT] [--name NAME] [--window WIDTHxHEIGHT] [--no-input]\n"
    "      Receive casts from ovra-send and the casting kit on PORT (TCP and UDP, default 8188) and show\n"
    "      them in a window that fills the screen, or of the size --window gives. A sender logs in with\n"
    "      PIN (default: a random one, shown on standard output and in the window); one cast at a time.\n"
    "      The receiver announces itself as NAME over DNS-SD (_ovra2._tcp, through avahi-daemon). The\n"
    "      mouse in the window moves the sender's desktop (when the sender allows it) unless --no-input.\n"
    "      Keys in the window: p pauses or resumes the cast, f switches full screen.\n"
    "      Every event is printed with a time stamp.\n"
    "  ovra-receive --help\n"
    "Exit status: 0 when interrupted (Ctrl+C or SIGTERM, after hanging up a running cast), 1 on errors\n"
    "(bad arguments, a port in use, no display).\n";

namespace {

constexpr size_t kMaxPin = 16;
constexpr size_t kMaxName = 63;  // one DNS label

// The kind is already Invalid by default. Starting from a fresh CommandLine also drops the options
// read before the error.
CommandLine Invalid(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

bool Number(const std::string& text, long low, long high, int& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and never clears it, so an older error would be
  // taken for this one.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Text left after the digits is refused: for "80x" end points at the x. out is written only on
  // success.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

bool Printable(const std::string& text) {
  // As unsigned bytes, UTF-8 sequences (0x80 and up) pass; as signed char they would be negative
  // and count as control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  line.kind = CommandLine::Kind::Run;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Help wins over mistakes after it but not before it: "--help --port 0" gives help, "--port
      // 0 --help" an error.
      line.kind = CommandLine::Kind::Help;
      return line;
    }
    const bool takesValue = arg == "--pin" || arg == "--port" || arg == "--name" || arg == "--window";
    if (takesValue && i + 1 == args.size()) return Invalid("option " + arg + " needs a value");
    // The next argument is consumed whatever it looks like: "--name --help" sets the name to
    // "--help".
    const std::string value = takesValue ? args[++i] : "";
    Options& o = line.options;
    if (arg == "--pin") {
      if (value.empty() || value.size() > kMaxPin || value.find_first_not_of("0123456789") != std::string::npos) {
        return Invalid("invalid --pin: 1 to 16 digits");
      }
      // Kept as text, so leading zeros count: "0042" and "42" are different PINs.
      o.pin = value;
    } else if (arg == "--port") {
      if (!Number(value, 1, 65535, o.port)) return Invalid("invalid --port \"" + value + "\": 1 to 65535");
    } else if (arg == "--name") {
      if (value.empty() || value.size() > kMaxName || !Printable(value)) {
        return Invalid("invalid --name: 1 to 63 bytes without control characters");
      }
      o.name = value;
    } else if (arg == "--window") {
      // Split at the first x: "1280x720" gives "1280" and "720", while "1280x720x2" leaves
      // "720x2", which Number refuses.
      const size_t x = value.find('x');
      if (x == std::string::npos || !Number(value.substr(0, x), 64, 7680, o.width) ||
          !Number(value.substr(x + 1), 64, 4320, o.height)) {
        return Invalid("invalid --window \"" + value + "\": WIDTHxHEIGHT from 64x64 to 7680x4320");
      }
    } else if (arg == "--no-input") {
      o.input = false;
    } else if (arg.starts_with("-")) {
      return Invalid("unknown option \"" + arg + "\"");
    } else {
      return Invalid("unexpected argument \"" + arg + "\"");
    }
  }
  return line;
}

}  // namespace ovra_receive

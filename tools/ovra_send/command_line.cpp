/*
 * Reads the arguments into a CommandLine in one pass: the first names the command, and the rest
 * are options and, for cast, one receiver. Each value is checked as it is met, and the first
 * problem ends the parse with an Invalid line holding the message. Rules that involve several
 * options wait until the loop is over, since options may come in any order. Nothing is printed or
 * looked up here; a receiver given by name is only stored.
 */
#include "tools/ovra_send/command_line.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>

#include "tools/ovra_send/cast_keys.h"

namespace ovra_send {

const char kUsage[] =
    "Usage:\n"
    "  ovra-send discover [--json] [--seconds N]\n"
    "      List the casting receivers that announce themselves on the local network (N seconds, default 3).\n"
    "  ovra-send cast IP:PORT|NAME --pin PIN [--name N] [--udp] [--screen N | --window ID]\n"
    "                 [--size WIDTHxHEIGHT] [--fps N] [--kbps N] [--input] [--seconds N]\n"
    "      Log in to the receiver and cast the desktop (or screen N, or the window with X id ID) until\n"
    "      interrupted or until the receiver hangs up. Every event is printed with a time stamp.\n"
    "      NAME is a receiver's name as discover lists it, whole or up to \"._ovra2\"; it is looked for\n"
    "      for up to N seconds (default 3). --size, --fps and --kbps set the encoding the cast starts\n"
    "      with (0 keeps the sender's choice). --input lets the receiver's mouse move this desktop.\n"
    "  ovra-send --help\n"
    "Exit status: 0 when the casting ends cleanly (interrupted, or the receiver hung up), 1 on errors\n"
    "(bad arguments, an unreachable receiver, video that cannot start or stops, a lost session), 2 when\n"
    "the receiver refuses the login.\n";

namespace {

CommandLine Invalid(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

// A whole decimal (or 0x hexadecimal) number within [low, high].
std::optional<long long> Number(const std::string& text, long long low, long long high) {
  // strtoll would turn empty text into 0 with `end` at the terminator, which the test below would
  // take for a whole number.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse a
  // good number.
  errno = 0;
  // Base 0 takes the radix from the prefix, so "0x2a" gives 42. The caller's range then makes its
  // cast to a narrower type lossless.
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

// Digits and dots before the last colon (or only digits, dots and colons) mean an address, mistyped or not; anything else is a
// receiver's name.
bool LooksLikeAddress(const std::string& text) {
  return text.find_first_not_of("0123456789.:") == std::string::npos ||
         text.substr(0, text.rfind(':')).find_first_not_of("0123456789.") == std::string::npos;
}

// "IPv4:PORT", the form discovery prints.
bool ParseReceiver(const std::string& text, CastCommand& cast) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  in_addr address{};
  // inet_pton answers 1 only for a full dotted IPv4 address; 0 means the text is malformed.
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address) != 1) return false;
  const auto port = Number(text.substr(colon + 1), 1, 65535);
  // Number reads a leading zero as a prefix, so "010" would become port 8 and "0x1FFC" port 8188.
  // Refusing the zero keeps ports plain decimal. The character exists, because Number has already
  // refused an empty port.
  if (!port || text[colon + 1] == '0') return false;
  cast.ip = text.substr(0, colon);
  cast.port = static_cast<int>(*port);
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // Help is looked for before anything else is checked, so "cast --bogus --help" still shows the
  // usage.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      CommandLine help;
      help.kind = CommandLine::Kind::Help;
      return help;
    }
  }
  if (args.empty()) return Invalid("a command is needed: discover or cast");
  CommandLine line;
  // The command has to come first: "--json discover" is refused as the unknown command "--json".
  const std::string& command = args[0];
  if (command == "discover") {
    line.kind = CommandLine::Kind::Discover;
  } else if (command == "cast") {
    line.kind = CommandLine::Kind::Cast;
  } else {
    return Invalid("unknown command \"" + command + "\"");
  }

  bool receiverSeen = false;
  bool secondsSeen = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Decided without regard to the command, so "discover --pin 1234" consumes both words and is
    // then reported as an unknown option for discover.
    const bool takesValue = arg == "--seconds" || arg == "--pin" || arg == "--name" || arg == "--screen" ||
                            arg == "--window" || arg == "--size" || arg == "--fps" || arg == "--kbps";
    if (takesValue && i + 1 == args.size()) return Invalid("option " + arg + " needs a value");
    // The next argument is taken as it stands, even when it starts with a dash, and `i` moves past
    // it.
    const std::string value = takesValue ? args[++i] : "";
    const bool discover = line.kind == CommandLine::Kind::Discover;
    if (discover && arg == "--json") {
      line.discover.json = true;
    } else if (arg == "--seconds") {
      const auto seconds = Number(value, 1, 3600);
      if (!seconds) return Invalid("invalid --seconds \"" + value + "\": 1 to 3600");
      (discover ? line.discover.seconds : line.cast.seconds) = static_cast<int>(*seconds);
      // The default of 3 looks the same as a typed 3, so the check after the loop needs this flag
      // to know whether the option was given.
      secondsSeen = true;
    } else if (!discover && arg == "--pin") {
      if (value.empty()) return Invalid("the PIN is empty");
      line.cast.pin = value;
    } else if (!discover && arg == "--name") {
      line.cast.name = value;
    } else if (!discover && arg == "--udp") {
      line.cast.udp = true;
    } else if (!discover && arg == "--screen") {
      const auto screen = Number(value, 0, 63);
      if (!screen) return Invalid("invalid --screen \"" + value + "\": a screen number from 0");
      line.cast.screen = static_cast<int>(*screen);
    } else if (!discover && arg == "--window") {
      // X tools usually print window ids in hexadecimal, which Number accepts. Zero is excluded
      // because it names no window in X.
      const auto window = Number(value, 1, INTPTR_MAX);
      if (!window) return Invalid("invalid --window \"" + value + "\": an X window id");
      line.cast.window = static_cast<intptr_t>(*window);
    } else if (!discover && (arg == "--size" || arg == "--fps" || arg == "--kbps")) {
      // The same parsers as the typed codec command, with the option put in front of their
      // message: "--fps 500" gives "--fps: invalid framerate "500": 0 to 120".
      const std::string error = arg == "--size"  ? ParseCodecSize(value, line.cast.width, line.cast.height)
                                : arg == "--fps" ? ParseCodecFramerate(value, line.cast.fps)
                                                 : ParseCodecBitrate(value, line.cast.kbps);
      if (!error.empty()) return Invalid(arg + ": " + error);
    } else if (!discover && arg == "--input") {
      line.cast.input = true;
    } else if (!discover && !receiverSeen && !arg.starts_with("-")) {
      if (!LooksLikeAddress(arg)) {
        // `ip` stays empty here, and a filled receiverName is what permits --seconds in the check
        // below.
        line.cast.receiverName = arg;
      } else if (!ParseReceiver(arg, line.cast)) {
        return Invalid("invalid receiver \"" + arg + "\": expected IPv4:PORT");
      }
      // A second bare argument now falls through to "unexpected argument".
      receiverSeen = true;
    } else if (arg.starts_with("-")) {
      return Invalid("unknown option \"" + arg + "\" for " + command);
    } else {
      return Invalid("unexpected argument \"" + arg + "\"");
    }
  }
  if (line.kind == CommandLine::Kind::Cast) {
    if (!receiverSeen) return Invalid("cast needs the receiver as IP:PORT or by name");
    if (secondsSeen && line.cast.receiverName.empty()) return Invalid("--seconds is for a receiver given by name");
    if (line.cast.pin.empty()) return Invalid("cast needs --pin");
    // Tests presence, not value, so "--screen 0" counts as a choice.
    if (line.cast.screen && line.cast.window) return Invalid("--screen and --window cannot be combined");
  }
  return line;
}

}  // namespace ovra_send

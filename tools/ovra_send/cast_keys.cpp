/*
 * Turns one typed line into a CastKey and then carries that key out on a sender handle. Parsing
 * touches nothing but its own values, so a bad line ends as an Invalid key with its message, and
 * RunCastKey alone calls the sender or prints. The three codec value parsers share one digit check
 * and serve both the typed codec command and the start options in command_line.cpp, which keeps
 * the limits the same in both places.
 */
#include "tools/ovra_send/cast_keys.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "tools/ovra_send/event_log.h"

namespace ovra_send {

// Also printed by main after kUsage for --help, so a command added to ParseCastKey has to be
// listed here to be found.
const char kCastKeysHelp[] =
    "While casting, type a command and Enter:\n"
    "  p, pause            stop sending media          r, resume           send it again\n"
    "  f, fullscreen       ask the receiver to show the cast fullscreen\n"
    "  w, window           ask it to leave fullscreen\n"
    "  c, codec WIDTHxHEIGHT KBPS [FPS]   change the video encoding (0 keeps a value)\n"
    "  h, help             this list\n";

namespace {

CastKey Invalid(std::string error) {
  CastKey key;
  key.error = std::move(error);
  return key;
}

// Nine digits at most keep std::stoi within int, so it cannot throw, and the digit test leaves no
// room for signs or spaces. `out` is already overwritten when the value turns out to be above
// `high`, so callers must not use it after false.
bool Count(const std::string& text, int high, int& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(text);
  return out <= high;
}

CastKey ParseCodec(const std::vector<std::string>& words) {
  if (words.size() != 3 && words.size() != 4) return Invalid("codec takes WIDTHxHEIGHT KBPS [FPS]");
  CastKey key;
  key.kind = CastKey::Kind::Codec;
  std::string error = ParseCodecSize(words[1], key.width, key.height);
  if (error.empty()) error = ParseCodecBitrate(words[2], key.bitrate);
  if (error.empty() && words.size() == 4) error = ParseCodecFramerate(words[3], key.framerate);
  // Values parsed before the error are dropped with `key`; an Invalid key carries the defaults.
  return error.empty() ? key : Invalid(error);
}

}  // namespace

std::string ParseCodecSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  // The split is at the first 'x', so "1280x720x60" leaves "720x60" for the height and fails the
  // digit test. Zero keeps the current size only as a pair: "0x0" passes, "0x720" does not.
  if (x == std::string::npos || !Count(text.substr(0, x), 7680, width) || !Count(text.substr(x + 1), 4320, height) ||
      (width == 0) != (height == 0)) {
    return "invalid size \"" + text + "\": WIDTHxHEIGHT up to 7680x4320, or 0x0 to keep it";
  }
  return "";
}

std::string ParseCodecBitrate(const std::string& text, int& kbps) {
  return Count(text, 100000, kbps) ? "" : "invalid bitrate \"" + text + "\": kbit/s";
}

std::string ParseCodecFramerate(const std::string& text, int& fps) {
  return Count(text, 120, fps) ? "" : "invalid framerate \"" + text + "\": 0 to 120";
}

CastKey ParseCastKey(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  // A blank line becomes Invalid with an empty error, which RunCastKey passes over in silence.
  if (words.empty()) return Invalid("");
  const std::string& command = words[0];
  CastKey key;
  if (command == "c" || command == "codec") return ParseCodec(words);
  // Only codec takes arguments, which is why it is dispatched before this check.
  if (words.size() > 1) return Invalid("\"" + command + "\" takes no arguments");
  if (command == "p" || command == "pause") {
    key.kind = CastKey::Kind::Pause;
  } else if (command == "r" || command == "resume") {
    key.kind = CastKey::Kind::Resume;
  } else if (command == "f" || command == "fullscreen") {
    key.kind = CastKey::Kind::Fullscreen;
  } else if (command == "w" || command == "window") {
    key.kind = CastKey::Kind::ExitFullscreen;
  } else if (command == "h" || command == "help") {
    key.kind = CastKey::Kind::Help;
  } else {
    return Invalid("unknown command \"" + command + "\" (h for the list)");
  }
  return key;
}

void RunCastKey(OvraHandle sender, const CastKey& key) {
  // A zero result means success; any other is printed in the event, as in "paused failed (5)".
  const auto report = [](const std::string& what, int result) {
    PrintEvent(what + (result == 0 ? "" : " failed (" + std::to_string(result) + ")"));
  };
  switch (key.kind) {
    case CastKey::Kind::Pause:
      return report("paused", OvraPauseMedia(sender));
    case CastKey::Kind::Resume:
      return report("resumed", OvraResumeMedia(sender));
    case CastKey::Kind::Fullscreen:
      return report("fullscreen asked", OvraRequestFullscreen(sender));
    case CastKey::Kind::ExitFullscreen:
      return report("fullscreen left", OvraExitFullscreen(sender));
    case CastKey::Kind::Codec:
      // The event shows the values as typed, zeros included. "c 1280x720 4000" leaves framerate at
      // 0, so the call without a framerate is chosen.
      return report("codec " + std::to_string(key.width) + "x" + std::to_string(key.height) + " " +
                        std::to_string(key.bitrate) + " kbit/s " + std::to_string(key.framerate) + " fps",
                    key.framerate != 0 ? OvraChangeVideoCodecParamEx(sender, key.width, key.height, key.bitrate,
                                                                     key.framerate)
                                       : OvraChangeVideoCodecParam(sender, key.width, key.height, key.bitrate));
    case CastKey::Kind::Help:
      std::fputs(kCastKeysHelp, stdout);
      std::fflush(stdout);
      return;
    case CastKey::Kind::Invalid:
      if (!key.error.empty()) std::fprintf(stderr, "ovra-send: %s\n", key.error.c_str());
      return;
  }
}

}  // namespace ovra_send

// What an operator can type while ovra-send casts: one command per line on standard input.
#pragma once

#include <string>

#include "ovra_sender.h"

namespace ovra_send {

struct CastKey {
  enum class Kind { Pause, Resume, Fullscreen, ExitFullscreen, Codec, Help, Invalid } kind = Kind::Invalid;
  int width = 0;  // Codec: 0 keeps the current value
  int height = 0;
  int bitrate = 0;  // kbit/s
  int framerate = 0;
  std::string error;  // for Invalid
};

CastKey ParseCastKey(const std::string& line);
// The codec command's values, also taken by the cast's start options; each answers "" or why the text is wrong.
std::string ParseCodecSize(const std::string& text, int& width, int& height);
std::string ParseCodecBitrate(const std::string& text, int& kbps);
std::string ParseCodecFramerate(const std::string& text, int& fps);
// Carries out a parsed command and prints its outcome as an event.
void RunCastKey(OvraHandle sender, const CastKey& key);
extern const char kCastKeysHelp[];

}  // namespace ovra_send

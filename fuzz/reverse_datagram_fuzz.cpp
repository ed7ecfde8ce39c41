// A datagram on the reverse-input port: parsed as the channel parses it, then read by each of the
// three decoders the channel may pick for it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "casting/base/safe_json_parse.h"
#include "casting/reverse/reverse_msgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The channel reads the text up to the first NUL of the datagram.
  std::string_view text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  Json::Value msg;
  std::string error;
  if (!ovra::safeJsonParse(text, msg, error)) return 0;
  Control::DecodeReverseEvent(msg);
  Control::DecodeHeartBeat(msg);
  Control::DecodeStartCast(msg);
  return 0;
}

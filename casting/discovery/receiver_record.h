// The record of one discovered receiver, read by byte offset in the SDK library and the script binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovra {

constexpr uint16_t kReceiverPort = 8188;
constexpr int kDefaultMaxFramerate = 60;

struct ReceiverRecord {
  char reservedName[64];  // always zero on the DNS-SD path
  char ip[16];            // dotted IPv4, NUL-padded
  uint16_t port;
  char name[64];  // full service name; a name of exactly 64 bytes has no NUL inside the field
  uint8_t reserved[6];
  int32_t ft;
  int32_t max_resolution;
  int32_t max_framerate;
};

static_assert(sizeof(ReceiverRecord) == 164);
static_assert(offsetof(ReceiverRecord, reservedName) == 0);
static_assert(offsetof(ReceiverRecord, ip) == 64);
static_assert(offsetof(ReceiverRecord, port) == 80);
static_assert(offsetof(ReceiverRecord, name) == 82);
static_assert(offsetof(ReceiverRecord, reserved) == 146);
static_assert(offsetof(ReceiverRecord, ft) == 152);
static_assert(offsetof(ReceiverRecord, max_resolution) == 156);
static_assert(offsetof(ReceiverRecord, max_framerate) == 160);

// Copies at most 64 bytes of `name` into the record, ending earlier rather than splitting a UTF-8 sequence.
void SetRecordName(ReceiverRecord& record, std::string_view name);

// A DNS-SD name as people read it: "\DDD" (three decimal digits) becomes that byte and "\X" the
// character X, so "Living\032Room" reads "Living Room" and "\195\169" an é. A lone or short escape
// stays as it is.
std::string UnescapeServiceName(std::string_view name);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace ovra

#pragma once
// The one JSON parse of the casting kit: bounded, and never throws.

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ovra {

// The one JSON parse of the casting kit: every text from the network (control messages, scenes,
// reverse datagrams) goes through it, so a hostile peer can neither crash the host nor make it
// store or recurse without bound.

// Texts longer than this are refused unread.
inline constexpr size_t kSafeJsonMaxBytes = 64 * 1024;
// Nesting deeper than this is refused. The control messages nest three levels; JsonCpp's own
// limit (about 1,000) throws, and its recursion costs native stack per level.
inline constexpr int kSafeJsonMaxDepth = 64;

// Parses text the way the protocol reads it (comments allowed, extra text after the value
// ignored). Never throws: false on any failure, with a readable reason in error.
bool safeJsonParse(std::string_view text, Json::Value& value, std::string& error);

}  // namespace ovra

#pragma once
// Message texts for log lines with the PIN and the tokens masked.

#include <string>
#include <string_view>

namespace ovra {

// Message text for a log line: the values of "pass", "pin", "tokon" and "token" replaced by
// kOvra2MsgMask. A text that parses is masked by key on its parsed value, at any depth, so no
// escape or comment can hide a key; it is then shown in the protocol's compact form (ending in a
// line feed when the text did). Only a text that does not parse is masked on its characters.
inline constexpr char kOvra2MsgMask[] = "******";

std::string ovra2MaskMsg(std::string_view text);

}  // namespace ovra

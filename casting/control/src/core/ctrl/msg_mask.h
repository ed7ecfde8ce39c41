#pragma once

#include <string>
#include <string_view>

// Message text for a log line: the values of "pass", "pin", "tokon" and "token" replaced by
// kOvra2MsgMask. Works on partial or broken JSON as well.
inline constexpr char kOvra2MsgMask[] = "******";

std::string Ovra2MaskMsg(std::string_view text);

#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Standard-alphabet base64 without "=" padding. Decoding skips embedded CR and LF and refuses any
// other character outside the alphabet (padding included).
std::string EncodeRawStdBase64(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> DecodeRawStdBase64(std::string_view text);

// Removes leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string_view TrimSpace(std::string_view text);

}  // namespace util

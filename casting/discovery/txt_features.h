// The feature values a receiver announces in its DNS-SD TXT record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovra {

constexpr size_t kDeviceIdLength = 12;

struct TxtFeatures {
  std::string deviceId;
  int32_t ft = 0;
  int32_t maxResolution = 0;
  int32_t maxFramerate = 60;
};

// Reads "device_id", "ft", "max_resolution" and "max_framerate" from the TXT bytes. Nothing when the
// device_id is missing or not exactly 12 characters (such a receiver is not reported). A value is its
// leading decimal digits, 0 when it has none or does not fit in 32 bits. Each oddity adds a line to `notes`.
std::optional<TxtFeatures> ParseTxtFeatures(const unsigned char* txt, uint16_t length,
                                            std::vector<std::string>& notes);

}  // namespace ovra

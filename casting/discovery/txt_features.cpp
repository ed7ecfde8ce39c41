// TXT record reading: entries are looked up by key (not by searching the raw bytes, where "ft=" would
// also match inside "draft=1" or inside another key's value).
#include "casting/discovery/txt_features.h"

#include <dns_sd.h>

#include <limits>
#include <string_view>

namespace ovra {
namespace {

// Leading decimal digits of `value`; 0 (with a note) when there are none or they do not fit.
int32_t LeadingNumber(std::string_view key, std::string_view value, std::vector<std::string>& notes) {
  int64_t number = 0;
  size_t digits = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > std::numeric_limits<int32_t>::max()) {
      notes.push_back(std::string(key) + " out of range, taken as 0");
      return 0;
    }
    ++digits;
  }
  if (digits == 0) notes.push_back(std::string(key) + " is not a number, taken as 0");
  return static_cast<int32_t>(number);
}

// The value of `key`, or nothing when the record has no such entry.
std::optional<std::string_view> Value(const unsigned char* txt, uint16_t length, const char* key) {
  uint8_t valueLength = 0;
  const void* value = TXTRecordGetValuePtr(length, txt, key, &valueLength);
  if (value == nullptr) return std::nullopt;
  return std::string_view(static_cast<const char*>(value), valueLength);
}

}  // namespace

std::optional<TxtFeatures> ParseTxtFeatures(const unsigned char* txt, uint16_t length,
                                            std::vector<std::string>& notes) {
  const auto deviceId = Value(txt, length, "device_id");
  if (!deviceId) {
    notes.push_back("no device_id");
    return std::nullopt;
  }
  if (deviceId->size() != kDeviceIdLength) {
    notes.push_back("device_id of " + std::to_string(deviceId->size()) + " characters");
    return std::nullopt;
  }
  TxtFeatures features;
  features.deviceId = std::string(*deviceId);
  if (const auto ft = Value(txt, length, "ft")) features.ft = LeadingNumber("ft", *ft, notes);
  if (const auto resolution = Value(txt, length, "max_resolution")) {
    features.maxResolution = LeadingNumber("max_resolution", *resolution, notes);
  }
  if (const auto framerate = Value(txt, length, "max_framerate")) {
    features.maxFramerate = LeadingNumber("max_framerate", *framerate, notes);
  }
  return features;
}

}  // namespace ovra

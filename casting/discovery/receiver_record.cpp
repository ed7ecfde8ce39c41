// Name copying for the receiver record: the script binding decodes the field as UTF-8.
#include "casting/discovery/receiver_record.h"

#include <cstring>

namespace ovra {

void SetRecordName(ReceiverRecord& record, std::string_view name) {
  size_t length = name.size() < sizeof record.name ? name.size() : sizeof record.name;
  // A cut inside a multi-byte character would hand the script a broken character: drop all of it.
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), length);
}

std::string UnescapeServiceName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  auto digit = [&](size_t i) { return i < name.size() && name[i] >= '0' && name[i] <= '9'; };
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\' || i + 1 == name.size()) {
      out.push_back(name[i]);
    } else if (digit(i + 1) && digit(i + 2) && digit(i + 3)) {
      const int value = (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0');
      if (value > 255) {
        out.push_back(name[i]);
        continue;
      }
      out.push_back(static_cast<char>(value));
      i += 3;
    } else if (digit(i + 1)) {
      out.push_back(name[i]);  // a short numeric escape is not one
    } else {
      out.push_back(name[++i]);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace ovra

// TXT values as receivers may announce them, well-formed or not.
#include "casting/discovery/txt_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ovra {
namespace {

// Builds TXT bytes: each entry prefixed by its length.
std::string Txt(std::initializer_list<std::string> entries) {
  std::string bytes;
  for (const std::string& entry : entries) {
    bytes.push_back(static_cast<char>(entry.size()));
    bytes += entry;
  }
  return bytes;
}

struct Case {
  const char* what;
  std::string txt;
  bool reported;
  TxtFeatures expected;
  size_t notes;
};

TEST(TxtFeatures, ReadsEachCaseAsDefined) {
  setenv("AVAHI_COMPAT_NOWARN", "1", 1);  // the compatibility library warns on first use otherwise
  const std::string id = "device_id=ABCDEF012345";
  const Case cases[] = {
      {"all values", Txt({id, "ft=17", "max_resolution=2160", "max_framerate=30"}), true, {"ABCDEF012345", 17, 2160, 30}, 0},
      {"values absent: 0/0/60", Txt({id}), true, {"ABCDEF012345", 0, 0, 60}, 0},
      {"leading digits count", Txt({id, "ft=12abc", "max_framerate=25fps"}), true, {"ABCDEF012345", 12, 0, 25}, 0},
      {"not numbers: 0", Txt({id, "ft=abc", "max_resolution=", "max_framerate=-5"}), true, {"ABCDEF012345", 0, 0, 0}, 3},
      {"out of range: 0", Txt({id, "ft=2147483648", "max_resolution=99999999999999999999"}), true,
       {"ABCDEF012345", 0, 0, 60}, 2},
      {"largest value", Txt({id, "max_resolution=2147483647"}), true, {"ABCDEF012345", 0, 2147483647, 60}, 0},
      {"key inside another key is not the key", Txt({id, "draft=9", "xmax_framerate=5"}), true,
       {"ABCDEF012345", 0, 0, 60}, 0},
      {"key inside a value is not the key", Txt({"note=ft=3 device_id=ABCDEF012345"}), false, {}, 1},
      {"no device_id", Txt({"ft=17"}), false, {}, 1},
      {"device_id too short", Txt({"device_id=ABC", "ft=17"}), false, {}, 1},
      {"device_id too long", Txt({"device_id=ABCDEF0123456", "ft=17"}), false, {}, 1},
      {"device_id cut by the record's end", std::string("\x16") + "device_id=ABCDEF", false, {}, 1},
      {"empty record", "", false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exactly sized copy, so the sanitizer sees any read past the record's end.
    const std::vector<unsigned char> bytes(c.txt.begin(), c.txt.end());
    std::vector<std::string> notes;
    const auto features = ParseTxtFeatures(bytes.data(), static_cast<uint16_t>(bytes.size()), notes);
    ASSERT_EQ(features.has_value(), c.reported);
    EXPECT_EQ(notes.size(), c.notes);
    if (!features) continue;
    EXPECT_EQ(features->deviceId, c.expected.deviceId);
    EXPECT_EQ(features->ft, c.expected.ft);
    EXPECT_EQ(features->maxResolution, c.expected.maxResolution);
    EXPECT_EQ(features->maxFramerate, c.expected.maxFramerate);
  }
}

}  // namespace
}  // namespace ovra

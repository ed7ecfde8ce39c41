// The record's name field: cut to 64 bytes without splitting a character; UTF-8 checking.
#include "casting/discovery/receiver_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ovra {
namespace {

std::string Field(const ReceiverRecord& record) { return std::string(record.name, strnlen(record.name, 64)); }

TEST(ReceiverRecordName, CutsAtSixtyFourBytesOnACharacterBoundary) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct Case {
    const char* what;
    std::string name;
    std::string stored;
  } cases[] = {
      {"short", "Living room", "Living room"},
      {"exactly 64, no NUL in the field", std::string(64, 'a'), std::string(64, 'a')},
      {"80 cut to 64", std::string(80, 'b'), std::string(64, 'b')},
      {"two-byte character across the cut is dropped", std::string(63, 'c') + e + "tail", std::string(63, 'c')},
      {"two-byte character ending at the cut stays", std::string(62, 'c') + e + "tail", std::string(62, 'c') + e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverRecord record;
    std::memset(&record, 0x7F, sizeof record);
    SetRecordName(record, c.name);
    EXPECT_EQ(Field(record), c.stored);
    EXPECT_EQ(record.ip[0], 0x7F) << "nothing written outside the field";
    EXPECT_EQ(record.reserved[0], 0x7F) << "nothing written outside the field";
  }
}

TEST(ReceiverRecordName, UnescapesServiceNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Living\\032Room._ovra2._tcp.local.", "Living Room._ovra2._tcp.local."},
      {"caf\\195\\169", "caf\xC3\xA9"},
      {"a\\.b\\\\c", "a.b\\c"},
      {"no escapes", "no escapes"},
      {"short \\03", "short \\03"},
      {"out of range \\999", "out of range \\999"},
      {"trailing \\", "trailing \\"},
  };
  for (const auto& [escaped, plain] : cases) EXPECT_EQ(UnescapeServiceName(escaped), plain) << escaped;
  // Unescaped before the cut: a 64-byte cut can no longer split an escape.
  ReceiverRecord record;
  SetRecordName(record, UnescapeServiceName(std::string(60, 'x') + "\\032\\195\\169yz"));
  EXPECT_EQ(Field(record), std::string(60, 'x') + " \xC3\xA9y");
}

TEST(ReceiverRecordName, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},          {"caf\xC3\xA9", true},         {"\xE2\x82\xAC", true},     {"\xF0\x9F\x93\xBA", true},
      {"\xC3", false},          {"\x80", false},               {"\xC0\xAF", false},        {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xFF", false},            {"ok\xE2\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace ovra

#include "pkg/cipher/simple/simple.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "pkg/util/base64.h"
#include "pkg/util/test_support.h"

namespace simple {
namespace {

using util::testing::MemConn;
using util::testing::RunSync;

std::string keyText(const std::array<uint8_t, 256>& table) { return util::EncodeRawStdBase64(table); }

std::array<uint8_t, 256> identity() {
  std::array<uint8_t, 256> t;
  std::iota(t.begin(), t.end(), 0);
  return t;
}

TEST(TableKey, Parsing) {
  std::string good = keyText(identity());
  ASSERT_EQ(good.size(), 342u);
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"plain", good, true},
      {"surrounded by blanks and a line feed", "  " + good + " \n", true},
      {"with padding", good + "==", false},
      {"one byte short", util::EncodeRawStdBase64(std::vector<uint8_t>(255, 1)), false},
      {"one byte long", util::EncodeRawStdBase64(std::vector<uint8_t>(257, 1)), false},
      {"not base64", std::string(342, '*'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    Key key;
    key.table.fill(9);
    util::Error err = key.Set(c.text);
    EXPECT_EQ(!err, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(err.Text(), "invalid key") << c.name;
      EXPECT_EQ(key.table[0], 9) << c.name << ": a refused key leaves the table unchanged";
    }
  }
  Key k;
  ASSERT_FALSE(k.Set(good));
  EXPECT_EQ(k.Get(), good);
}

TEST(TableKey, BuiltInTableIsAPermutation) {
  Key key;
  ASSERT_FALSE(key.Set(kDefaultTableKey));
  std::set<uint8_t> values(key.table.begin(), key.table.end());
  EXPECT_EQ(values.size(), 256u);
}

TEST(TableCipher, RoundTripAndInPlace) {
  auto made = Block().New(kDefaultTableKey);
  ASSERT_FALSE(made.err);
  auto block = std::static_pointer_cast<Block>(made.value);
  auto out = std::make_shared<MemConn>();
  block->SetSource(out);

  std::string plain;
  for (int i = 0; i < 512; ++i) plain.push_back(static_cast<char>(i));
  std::string buf = plain;
  auto w = RunSync(block->Encrypt(std::span(reinterpret_cast<uint8_t*>(buf.data()), buf.size())));
  EXPECT_EQ(w.n, plain.size());
  ASSERT_EQ(out->writes.size(), 1u) << "one write per call";
  EXPECT_EQ(out->writes[0], buf) << "enciphered in the caller's buffer";
  EXPECT_NE(buf, plain);
  for (size_t i = 0; i < plain.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t>(buf[i]), block->EncodeKey().table[static_cast<uint8_t>(plain[i])]);

  auto in = std::make_shared<MemConn>(out->writes[0]);
  in->maxRead = 100;
  block->SetSource(in);
  std::string got(1000, '\0');
  auto r = RunSync(block->Decrypt(std::span(reinterpret_cast<uint8_t*>(got.data()), got.size())));
  EXPECT_EQ(r.n, 100u) << "returns as soon as the connection delivers";
  EXPECT_EQ(got.substr(0, 100), plain.substr(0, 100));

  std::string empty;
  auto e = RunSync(block->Encrypt(std::span(reinterpret_cast<uint8_t*>(empty.data()), 0)));
  EXPECT_EQ(e.n, 0u);
  EXPECT_FALSE(e.err);
}

TEST(TableCipher, IdentityTablePassesBytesUnchanged) {
  auto made = Block().New(keyText(identity()));
  ASSERT_FALSE(made.err);
  auto out = std::make_shared<MemConn>();
  made.value->SetSource(out);
  std::string buf = "hello, tunnel";
  RunSync(made.value->Encrypt(std::span(reinterpret_cast<uint8_t*>(buf.data()), buf.size())));
  EXPECT_EQ(out->Sent(), "hello, tunnel");
}

TEST(TableCipher, RepeatedValuesGiveALossyInverse) {
  std::array<uint8_t, 256> table = identity();
  table[10] = 5;  // 5 and 10 both encipher to 5; nothing enciphers to 10
  auto made = Block().New(keyText(table));
  ASSERT_FALSE(made.err);
  auto block = std::static_pointer_cast<Block>(made.value);
  EXPECT_EQ(block->DecodeKey().table[5], 10) << "the highest index that produced it";
  EXPECT_EQ(block->DecodeKey().table[10], 0) << "a value no index produced";
}

}  // namespace
}  // namespace simple

#include "pkg/socks/session.h"

#include <gtest/gtest.h>

#include "pkg/cipher/kinds.h"
#include "pkg/socks/json_writer.h"
#include "pkg/socks/session_record.h"
#include "pkg/socks/wrapped_conn.h"
#include "pkg/util/test_support.h"

namespace socks {
namespace {

using util::testing::MemConn;
using util::testing::RunSync;

// Keeps every line it is given.
class CapturingLogger final : public util::Logger {
 public:
  void Log(util::Level, std::string_view message) override { lines.emplace_back(message); }
  bool Enabled(util::Level) const override { return true; }
  void SetDebug(bool) override {}
  void SetLabel(std::string) override {}
  std::vector<std::string> lines;
};

asio::ip::tcp::endpoint ep(const char* ip, unsigned short port) { return {asio::ip::make_address(ip), port}; }

TEST(SessionRecord, FullRecordSortsKeysAndEscapes) {
  baseSession s;
  auto logger = std::make_shared<CapturingLogger>();
  s.log = logger;
  auto app = std::make_shared<MemConn>();
  app->local = ep("127.0.0.1", 32101);
  app->remote = ep("127.0.0.1", 50000);
  auto tunnel = std::make_shared<MemConn>();
  tunnel->local = ep("::1", 40000);
  tunnel->remote = ep("::1", 31251);
  s.lconn = std::make_shared<PlainConn>(app);
  s.rconn = std::make_shared<PlainConn>(tunnel);
  s.authInfo = std::make_shared<AuthInfo>(AuthInfo{"secret-token", 1, "me", "00112233445566778899aabbccddeeff"});
  s.stats = std::make_shared<Stats>();
  s.stats->InBytes = 12;
  s.stats->OutBytes = 34;
  s.stats->OutErr = util::Error::New("socks: copy rconn buffer - read <x> & 100%s");
  std::tm t{};
  t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 4, t.tm_min = 7, t.tm_sec = 9, t.tm_isdst = -1;
  s.stats->StartTime = std::chrono::system_clock::from_time_t(std::mktime(&t));
  s.stats->AllTime = 2;
  s.err = util::Error::New("socks: check marun auth - AUTH_FAILED");
  s.Finish();
  ASSERT_EQ(logger->lines.size(), 1u);
  EXPECT_EQ(logger->lines[0],
            R"({"error":"socks: check marun auth - AUTH_FAILED","localConn":"127.0.0.1:50000-127.0.0.1:32101",)"
            R"("logId":"00112233445566778899aabbccddeeff","remoteConn":"[::1]:40000-[::1]:31251",)"
            R"("stats":{"allTime":2,"inBytes":12,"inErr":"","outBytes":34,)"
            R"("outErr":"socks: copy rconn buffer - read \u003cx\u003e \u0026 100%s","startTime":"2024-03-05 04:07:09"},)"
            R"("version":1})");
  EXPECT_EQ(logger->lines[0].find("secret-token"), std::string::npos);
}

TEST(SessionRecord, HoldsOnlyWhatTheSessionReached) {
  baseSession s;
  auto app = std::make_shared<MemConn>();
  app->local = ep("127.0.0.1", 1);
  app->remote = ep("127.0.0.1", 2);
  s.lconn = std::make_shared<PlainConn>(app);
  EXPECT_EQ(SessionRecord(s), R"({"localConn":"127.0.0.1:2-127.0.0.1:1"})");
  EXPECT_EQ(SessionRecord(baseSession()), "{}");
}

TEST(JsonText, Strings) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("\x01", 1), R"("\u0001")"},
      {"<>&", R"("\u003c\u003e\u0026")"},
      {"认证", "\"认证\""},
      {"\xff", R"("\ufffd")"},
      {"\xE2\x80\xA8", R"("\u2028")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(Copy, CopyLen) {
  MemConn src("abcdef"), dst;
  EXPECT_FALSE(RunSync(copyLen(dst, src, 0)));
  EXPECT_EQ(src.reads, 0);
  EXPECT_FALSE(RunSync(copyLen(dst, src, 4)));
  EXPECT_EQ(dst.writes, std::vector<std::string>{"abcd"});
  EXPECT_EQ(RunSync(copyLen(dst, src, 4)).Text(), "unexpected EOF");
}

TEST(Copy, NetErrorsThatEndADirectionAreNotFailures) {
  util::Error other = util::Error::New("connection reset by peer");
  EXPECT_FALSE(unexpectedNetErr(util::Error::Wrap(util::ErrClosed, "read tcp a->b: ")));
  EXPECT_FALSE(unexpectedNetErr(util::Error::Wrap(util::ErrDeadlineExceeded, "read tcp a->b: ")));
  EXPECT_FALSE(unexpectedNetErr({}));
  EXPECT_EQ(unexpectedNetErr(other), other);
  EXPECT_EQ(unexpectedNetErr(util::ErrEOF), util::ErrEOF);
}

TEST(CipherSwitch, FirstIsTheTableThenTheNextCipher) {
  cipher::RegisterCiphers();
  baseSession s;
  auto conn = std::make_shared<MemConn>();
  const CipherSettings keys;
  EXPECT_FALSE(s.Cipher());
  ASSERT_FALSE(s.NextCipher(conn, keys));
  auto first = s.Cipher();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->SaltSize(), 256) << "the handshake runs under the table cipher";
  ASSERT_FALSE(s.NextCipher(conn, keys));
  EXPECT_EQ(s.Cipher()->SaltSize(), 32) << "then the AEAD stream";
  EXPECT_NE(s.Cipher(), first);
}

TEST(CipherSwitch, BadKeyKeepsTheCurrentCipher) {
  cipher::RegisterCiphers();
  CipherSettings keys = MakeCipherSettings("", "too short");
  baseSession s;
  auto conn = std::make_shared<MemConn>();
  ASSERT_FALSE(s.NextCipher(conn, keys));
  auto first = s.Cipher();
  EXPECT_EQ(s.NextCipher(conn, keys).Text(), "key size error: need 32 bytes");
  EXPECT_EQ(s.Cipher(), first);
}

}  // namespace
}  // namespace socks

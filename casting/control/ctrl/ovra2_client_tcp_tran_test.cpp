/*
 * Feeds raw byte chunks into the TCP transport's onData() without opening a connection, and checks
 * which texts reach a recording listener. The shared fixture clears the captured log first,
 * because the overlong case counts warnings in it. The last case builds its own transport to try
 * send() with no connection.
 */
#include "casting/control/ctrl/ovra2_client_tcp_tran.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casting/base/ov_log.h"
#include "casting/base/testing/log_capture.h"

namespace ovra {

namespace {

using namespace std::string_literals;

class RecordingListener : public Ovra2ClientTranListener {
 public:
  void OnSocketConnected() override {}
  void OnSocketError() override {}
  void OnSocketClose() override {}
  void OnSocketTimeout() override {}
  void parseMsg(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class TcpReassemblyTest : public ::testing::Test {
 protected:
  void SetUp() override { LogCapture::instance().clear(); }
  void feed(const std::string& bytes) { tran.onData(bytes.data(), bytes.size()); }

  RecordingListener listener;
  // Declared after listener, whose reference it keeps: members are destroyed in reverse order, so
  // the transport goes first.
  Ovra2ClientTcpTran tran{listener};
};

TEST_F(TcpReassemblyTest, TwoMessagesInOneReadAreParsedInOrder) {
  // The s suffix keeps the NULs inside the literal; converted from a plain literal, the string
  // would end at the first one.
  feed("{\"a\":1}\n\0{\"b\":2}\n\0"s);
  EXPECT_EQ((std::vector<std::string>{"{\"a\":1}\n", "{\"b\":2}\n"}), listener.texts);
}

TEST_F(TcpReassemblyTest, MessageSplitOverTwoReadsIsParsedOnceAfterItsNul) {
  feed("{\"msg\":\"log");
  EXPECT_TRUE(listener.texts.empty());
  feed("in_rsp\"}\n\0{\"c\""s);
  EXPECT_EQ((std::vector<std::string>{"{\"msg\":\"login_rsp\"}\n"}), listener.texts);
  feed(":3}\0"s);
  EXPECT_EQ("{\"c\":3}", listener.texts.back());
}

TEST_F(TcpReassemblyTest, OverlongTextIsDiscardedWithAWarningAndTheStreamRecovers) {
  // With no NUL in 2100 bytes the text can't fit the 2048-byte buffer, which is still empty, hence
  // index 0 in the warning.
  feed(std::string(2100, 'x'));
  EXPECT_TRUE(listener.texts.empty());
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_WARN, "buffer_idx:0 length:2100"));
  // The rest of the overlong text up to its NUL is dropped too; the next message comes through.
  feed("yyy\0{\"d\":4}\0"s);
  EXPECT_EQ((std::vector<std::string>{"{\"d\":4}"}), listener.texts);
}

TEST_F(TcpReassemblyTest, MessageThatFitsExactlyIsKept) {
  // 2047 characters and their NUL make exactly 2048 bytes.
  std::string text(2047, 'z');
  feed(text + std::string(1, '\0'));
  ASSERT_EQ(1u, listener.texts.size());
  EXPECT_EQ(text, listener.texts[0]);
}

TEST(TcpTran, SendWithoutConnectionFails) {
  RecordingListener listener;
  Ovra2ClientTcpTran tran(listener);
  EXPECT_EQ(-1, tran.send("x", 1));
}

}  // namespace

}  // namespace ovra

/*
 * Checks the transaction store without sockets or a timer: the fixture's sender only notes what
 * was sent and at which tick, and the tests advance time by calling tick. Messages enter through
 * record and lookup as the store's owner would pass them, and results are read from lookup codes,
 * record counts, the noted sends and captured log lines.
 */
#include "casting/control/transaction/transaction_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casting/base/ov_log.h"
#include "casting/base/testing/log_capture.h"
#include "casting/control/ctrl/ovra2_msg.h"

namespace ovra {

namespace {

// Drives a store by hand: every tick() below stands for one period of the timer.
class TransactionDBTest : public ::testing::Test {
 protected:
  // The log capture is one shared instance, so lines left by an earlier test would spoil the exact
  // counts below.
  void SetUp() override { LogCapture::instance().clear(); }

  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) {
      // now advances after the store's tick, so resends made by the first tick are noted as tick
      // 0.
      db.tick();
      ++now;
    }
  }

  // now and sent are declared before db because its sender writes to them; they are built first
  // and destroyed last.
  int now = 0;
  std::vector<std::pair<int, std::string>> sent;  // (tick, text)
  TransactionDB db{[this](const std::string& text) {
    sent.emplace_back(now, text);
    return static_cast<int>(text.size());
  }};
};

// Each of the first three ticks sends twice, taking send_count from 0 to 6, which is past the
// limit of 5. With the caller's own transmission that makes seven, of which sent holds six.
TEST_F(TransactionDBTest, UnansweredRequestGoesOutSevenTimesThenExpires) {
  db.record(4, "REQ4", OVRA2_MSG_REQUEST, nullptr);  // the caller's own transmission is the first
  // Twelve ticks pass both the last resend and the age limit of 10, so the late answer below finds
  // no record.
  tick(12);
  std::vector<std::pair<int, std::string>> expected = {{0, "REQ4"}, {0, "REQ4"}, {1, "REQ4"},
                                                       {1, "REQ4"}, {2, "REQ4"}, {2, "REQ4"}};
  EXPECT_EQ(expected, sent);
  EXPECT_EQ(0u, db.localCount());
  EXPECT_EQ(TransactionLookup::UNEXPECTED, db.lookup(4, "RSP4", true).code);
  LogCapture& log = LogCapture::instance();
  EXPECT_EQ(1u, log.count(OV_LOG_DEBUG, "resend seq:4 send_count:6 REQ4"));
  EXPECT_EQ(1u, log.count(OV_LOG_DEBUG, "Transaction type:local_req seq:4 state from INIT to SEND_REQ_AND_WAIT_RSP"));
  EXPECT_EQ(1u, log.count(OV_LOG_DEBUG, "Deleted Transaction type:local_req seq:4 state SEND_REQ_AND_WAIT_RSP"));
}

TEST_F(TransactionDBTest, RecordLeavesAtTheTenthTick) {
  db.record(1, "REQ1", OVRA2_MSG_REQUEST, nullptr);
  // Age goes from 0 to 9 here, one short of kMaxAge.
  tick(9);
  EXPECT_EQ(1u, db.localCount());
  tick();
  EXPECT_EQ(0u, db.localCount());
}

TEST_F(TransactionDBTest, RepeatedResponseIsDroppedUntilTheRecordAgesOut) {
  db.record(2, "REQ2", OVRA2_MSG_REQUEST, nullptr);
  tick(5);
  auto first = db.lookup(2, "RSP2", true);
  EXPECT_EQ(TransactionLookup::HANDLE, first.code);
  ASSERT_TRUE(first.transaction);
  EXPECT_EQ(CommonTransaction::READY, first.transaction->state);
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(2, "RSP2", true).code);
  size_t before = sent.size();
  // The answer came at age 5 and set it back to 0, so nine more ticks reach only 9. Without the
  // restart the record would have left after five.
  tick(9);  // answered records are never resent, and the answer restarted the age
  EXPECT_EQ(before, sent.size());
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(2, "RSP2", true).code);
  tick();
  EXPECT_EQ(TransactionLookup::UNEXPECTED, db.lookup(2, "RSP2", true).code);
}

TEST_F(TransactionDBTest, RepeatedRequestAfterTheAnswerGetsTheStoredAnswerAgain) {
  auto current = db.lookup(7, "REQ7", false);
  ASSERT_EQ(TransactionLookup::HANDLE, current.code);
  EXPECT_EQ(CommonTransaction::RECV_REQ_AND_WILL_SEND_RSP, current.transaction->state);
  db.record(7, "RSP7", OVRA2_MSG_RESPONSE, current.transaction);
  EXPECT_EQ(CommonTransaction::READY, current.transaction->state);
  EXPECT_TRUE(sent.empty());  // recording sends nothing; the caller sends
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(7, "REQ7", false).code);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("RSP7", sent[0].second);
  // send_count covers resends only; the caller's first transmission of the answer is not in it.
  EXPECT_EQ(1, current.transaction->send_count);
  EXPECT_EQ(1u, LogCapture::instance().count(OV_LOG_INFO, "RecvMsg resend rsp:RSP7 from req:REQ7"));
}

TEST_F(TransactionDBTest, RepeatedRequestBeforeTheAnswerIsDropped) {
  ASSERT_EQ(TransactionLookup::HANDLE, db.lookup(7, "REQ7", false).code);
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(7, "REQ7", false).code);
  tick(3);  // waiting remote requests are not resent
  EXPECT_TRUE(sent.empty());
  // 3 + 7 ticks reach the age limit: the repeated request above did not restart the age, because
  // lookup changes no state for a repeat.
  tick(7);
  EXPECT_EQ(0u, db.remoteCount());
}

TEST_F(TransactionDBTest, LocalAndRemoteNumbersAreSeparate) {
  db.record(3, "REQ3", OVRA2_MSG_REQUEST, nullptr);
  EXPECT_EQ(TransactionLookup::HANDLE, db.lookup(3, "THEIR_REQ3", false).code);
  EXPECT_EQ(TransactionLookup::HANDLE, db.lookup(3, "RSP3", true).code);
  // The answered local record still counts, since it stays as READY to recognise further copies.
  EXPECT_EQ(1u, db.localCount());
  EXPECT_EQ(1u, db.remoteCount());
}

TEST_F(TransactionDBTest, ResponseWithoutCurrentTransactionRecordsNothing) {
  db.record(5, "RSP5", OVRA2_MSG_RESPONSE, nullptr);
  EXPECT_EQ(0u, db.localCount());
  EXPECT_EQ(0u, db.remoteCount());
}

// A receiver may send any number of distinct request numbers in one burst.
TEST_F(TransactionDBTest, FloodOfDistinctRequestsKeepsOnlyTheNewestRecords) {
  constexpr int kFlood = 100000;
  for (int seq = 0; seq < kFlood; ++seq) {
    ASSERT_EQ(TransactionLookup::HANDLE, db.lookup(seq, "REQ", false).code) << seq;
    ASSERT_LE(db.remoteCount(), TransactionDB::kMaxRecords) << seq;
    db.record(seq, "MINE", OVRA2_MSG_REQUEST, nullptr);
    ASSERT_LE(db.localCount(), TransactionDB::kMaxRecords) << seq;
    // The store logs state changes for every number, so the captured lines are dropped regularly
    // to keep the capture small.
    if (seq % 1000 == 0) LogCapture::instance().clear();
  }
  EXPECT_EQ(TransactionDB::kMaxRecords, db.remoteCount());
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(kFlood - 1, "REQ", false).code);  // the newest is kept
  // With 256 records kept, the oldest is number 100000 - 256 = 99744. Repeats add no record, so
  // these lookups push nothing out.
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(kFlood - TransactionDB::kMaxRecords, "REQ", false).code);
  // Number 99743 was the last one dropped, so its answer matches nothing.
  EXPECT_EQ(TransactionLookup::UNEXPECTED, db.lookup(kFlood - TransactionDB::kMaxRecords - 1, "RSP", true).code);
  EXPECT_EQ(TransactionLookup::HANDLE, db.lookup(kFlood - 1, "RSP", true).code);
}

TEST_F(TransactionDBTest, ReusedNumberMatchesTheOldestRecordFirst) {
  db.record(9, "FIRST", OVRA2_MSG_REQUEST, nullptr);
  tick(5);
  db.record(9, "SECOND", OVRA2_MSG_REQUEST, nullptr);
  // The first record reaches age 10 and leaves; the second is only at 5.
  tick(5);  // the first ages out, the second is found next
  auto answered = db.lookup(9, "RSP", true);
  ASSERT_EQ(TransactionLookup::HANDLE, answered.code);
  EXPECT_EQ("SECOND", answered.transaction->text);
  db.record(9, "THIRD", OVRA2_MSG_REQUEST, nullptr);
  // The third request is waiting under the same number, but the lookup stops at the older READY
  // record and leaves the third unchanged.
  EXPECT_EQ(TransactionLookup::REPEAT, db.lookup(9, "RSP", true).code);  // still the answered second
  EXPECT_EQ(2u, db.localCount());
}

TEST_F(TransactionDBTest, SettingTheSameStateKeepsAgeAndLogsNothing) {
  CommonTransaction transaction(1, CommonTransaction::LOCAL_REQ, nullptr);
  transaction.setState(CommonTransaction::READY);
  // A non-zero age makes a restart visible, as it would read 0 afterwards.
  transaction.age = 4;
  LogCapture::instance().clear();
  transaction.setState(CommonTransaction::READY);
  EXPECT_EQ(4, transaction.age);
  EXPECT_EQ(0u, LogCapture::instance().lines().size());
  // 9 and -1 lie outside the enums and must give the fallback text.
  EXPECT_STREQ("unknow_msg", CommonTransaction::stateName(9));
  EXPECT_STREQ("unknow_msg", CommonTransaction::typeName(-1));
}

TEST_F(TransactionDBTest, ResentTextsAreMaskedInTheLog) {
  db.record(1, R"({"msg":"login","pass":"4321","seq":0})", OVRA2_MSG_REQUEST, nullptr);
  tick();
  EXPECT_EQ(0u, LogCapture::instance().countContaining("4321"));
  // One tick resends twice. Finding both lines shows that the text was logged, so the zero count
  // above comes from masking and not from an empty log.
  EXPECT_EQ(2u, LogCapture::instance().countContaining("resend seq:1"));
}

}  // namespace

}  // namespace ovra

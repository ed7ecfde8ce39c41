/*
 * Checks the formatting helpers on fixed input, then both output routes through OV_LOG. The order
 * of the cases matters: the hook is process-wide and a null function does not remove it, so the
 * standard output case must come before the first use of LogCapture.
 */
#include "casting/base/ov_log.h"

#include <gtest/gtest.h>

#include <string>

#include "casting/base/testing/log_capture.h"

namespace ovra {

namespace {

TEST(OvLog, LevelNamesAndBaseName) {
  const char* expected[] = {"NOUSE", "CRIT", "ERROR", "WARN", "INFO", "DEBUG", "DETAIL"};
  for (int level = 0; level <= 6; ++level) EXPECT_STREQ(expected[level], ovLogLevelName(level));
  EXPECT_STREQ("x.cpp", ovLogBaseName("a/b/x.cpp"));
  EXPECT_STREQ("y.cpp", ovLogBaseName("c:\\src\\y.cpp"));
  EXPECT_STREQ("z.cpp", ovLogBaseName("z.cpp"));
}

TEST(OvLog, ConsoleLineHasUnpaddedTimestampLevelAndText) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so the stored 120 and 0 must print as 2020
  // and 1.
  when.tm_year = 2020 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 15;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 3;
  char line[256];
  size_t n = ovLogFormatConsoleLine(line, sizeof(line), when, OV_LOG_INFO, "x.cpp(7): hello");
  EXPECT_EQ("[2020/1/15 9:5:3] [INFO]:x.cpp(7): hello\n", std::string(line, n));
}

TEST(OvLog, ConsolePrinterWritesToStdoutUntilAHookIsInstalled) {
  // Runs before any hook in this process: the capture below installs one.
  testing::internal::CaptureStdout();
  OV_LOG(OV_LOG_INFO, "console %d", 42);
  OV_LOG(OV_LOG_DETAIL, "never shown");
  std::string out = testing::internal::GetCapturedStdout();
  // The search starts at the bracket that closes the timestamp and stops before the line number,
  // as both vary.
  EXPECT_NE(std::string::npos, out.find("] [INFO]:ov_log_test.cpp(")) << out;
  EXPECT_NE(std::string::npos, out.find("): console 42\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("never shown"));
}

TEST(OvLog, HookReceivesLevelsUpToDebugWithSourcePrefix) {
  LogCapture& capture = LogCapture::instance();
  capture.clear();
  OV_LOG(OV_LOG_DEBUG, "debug %s", "line");
  OV_LOG(OV_LOG_DETAIL, "detail line");
  auto lines = capture.lines();
  // DETAIL (6) lies above the threshold DEBUG (5) and is dropped before the hook is called, which
  // leaves one line.
  ASSERT_EQ(1u, lines.size()) << capture.dump();
  EXPECT_EQ(OV_LOG_DEBUG, lines[0].level);
  EXPECT_EQ("debug line", lines[0].text);
  ovLogSetTrace(nullptr);  // null keeps the hook
  OV_LOG(OV_LOG_ERROR, "still captured");
  EXPECT_EQ(1u, capture.count(OV_LOG_ERROR, "still captured"));
}

}  // namespace

}  // namespace ovra

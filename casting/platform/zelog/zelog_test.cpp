// libZelog.so as its users see it: its dynamic symbols, the properties file it reads, its levels, its fallback to
// standard error, and logging from several threads while it is configured.
#include "casting/platform/zelog/zelog.h"

#include "casting/testing/exported_symbols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file's lines once it holds `count` of them (information lines reach it shortly after they are logged), or
// after five seconds.
std::vector<std::string> LinesOnceWritten(const fs::path& log, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> lines = Lines(ReadText(log));
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lines = Lines(ReadText(log));
  }
  return lines;
}

void Configure(const fs::path& properties, const wchar_t* category = L"nexo_cm") {
  const std::string path = properties.string();
  std::wstring wide;
  // The directory name is not ASCII: decode UTF-8 to UTF-32 the way a Windows caller would widen it.
  std::mbstate_t state{};
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* source = path.c_str();
  wide.resize(path.size() + 1);
  const size_t length = std::mbsrtowcs(wide.data(), &source, wide.size(), &state);
  wide.resize(length);
  logModuleInitByConfigFileW(wide.c_str(), category);
}

void TraceThroughHook(unsigned level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  trace_fun(level, fmt, args);
  va_end(args);
}

// A private folder whose name is not ASCII, removed at the end of the test.
class ZelogTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "журнал";
    fs::create_directory(dir_);
  }
  void TearDown() override {
    CloseLogs();
    fs::remove_all(root_);
  }

  // A death test's child runs the set-up afresh and ends without the tear-down: it removes its own folder.
  void RemoveThisProcessFolder() { fs::remove_all(root_); }

  // Back to standard error: the files are closed, which writes out the lines they still hold.
  void CloseLogs() { Configure(dir_ / "absent.properties"); }

  // A log4j-style file sending category nexo_cm at `threshold` to `log` with the given layout pattern.
  fs::path WriteProperties(const std::string& name, const std::string& threshold, const fs::path& log,
                           const std::string& pattern = "[%p] %m%n") {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "log4j.rootLogger=OFF\n"
                        << "log4j.logger.nexo_cm=" << threshold << ", nexo_cm\n"
                        << "log4j.additivity.nexo_cm=false\n"
                        << "log4j.appender.nexo_cm=org.apache.log4j.RollingFileAppender\n"
                        << "log4j.appender.nexo_cm.File=" << log.string() << "\n"
                        << "log4j.appender.nexo_cm.MaxFileSize=10MB\n"
                        << "log4j.appender.nexo_cm.layout=org.apache.log4j.PatternLayout\n"
                        << "log4j.appender.nexo_cm.layout.ConversionPattern=" << pattern << "\n";
    return path;
  }

  fs::path root_;
  fs::path dir_;
};

TEST(ZelogLibraryTest, ExportsExactlyTheThreeFunctions) {
  EXPECT_EQ(casting_testing::ExportedSymbols(ZELOG_LIBRARY),
            (std::set<std::string>{"logModuleInitByConfigFileW", "trace", "trace_fun"}));
}

TEST(ZelogDeathTest, MessagesBeforeConfigurationGoToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing configured yet
  EXPECT_EXIT(
      {
        trace(3, "early %s %d", "warning", 7);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "WARN early warning 7");
}

// A host's detached thread that is still logging to a file while the process exits: the exit is clean.
TEST_F(ZelogTest, ThreadsStillLoggingWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path properties = WriteProperties("exit.properties", "DEBUG", dir_ / "exit.log", "%m%n");
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EXIT(
        {
          Configure(properties);
          std::atomic<int> logged{0};
          for (int t = 0; t < 2; ++t) {
            std::thread([&logged] {
              for (;;) {
                trace(4, "still running");
                ++logged;
              }
            }).detach();
          }
          while (logged < 100) std::this_thread::yield();
          RemoveThisProcessFolder();
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(ZelogTest, WritesTheConfiguredFileAtTheConfiguredLevels) {
  struct Case {
    const char* threshold;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"DEBUG", {"[ERROR] e 2", "[WARN] w 3", "[INFO] i 4", "[DEBUG] d 5", "[ERROR] hook e 2", "[DEBUG] hook d 5"}},
      {"INFO", {"[ERROR] e 2", "[WARN] w 3", "[INFO] i 4", "[ERROR] hook e 2"}},
      {"WARN", {"[ERROR] e 2", "[WARN] w 3", "[ERROR] hook e 2"}},
  };
  for (const Case& c : cases) {
    const fs::path log = dir_ / (std::string("nexo_pcclient-") + c.threshold + ".log");
    Configure(WriteProperties(std::string(c.threshold) + ".properties", c.threshold, log));
    trace(2, "e %d", 2);
    trace(3, "w %d", 3);
    trace(4, "i %d", 4);
    trace(5, "d %d", 5);
    TraceThroughHook(2, "hook e %d", 2);
    TraceThroughHook(5, "hook d %d", 5);
    EXPECT_EQ(LinesOnceWritten(log, c.expected.size()), c.expected) << c.threshold;
  }
}

TEST_F(ZelogTest, LayoutDatePatternsWrittenForLog4jWork) {
  const fs::path log = dir_ / "dated.log";
  Configure(WriteProperties("dated.properties", "DEBUG", log, "%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p %m%n"));
  trace(4, "%s", "started");
  const auto lines = LinesOnceWritten(log, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO  started)")))
      << lines[0];
}

// The host appends its own "File=" line to a file that names another log: the last line holds, as in log4j.
TEST_F(ZelogTest, AppendedFileLineWins) {
  const fs::path first = dir_ / "first.log";
  const fs::path appended = dir_ / "nexo_pcclient.log";
  const fs::path properties = WriteProperties("appended.properties", "INFO", first, "%m%n");
  std::ofstream(properties, std::ios::app) << "log4j.appender.nexo_cm.File=" << appended.string() << "\r\n";
  Configure(properties);
  trace(4, "to the appended file");
  EXPECT_EQ(LinesOnceWritten(appended, 1), std::vector<std::string>{"to the appended file"});
  EXPECT_FALSE(fs::exists(first) && fs::file_size(first) > 0);
}

TEST_F(ZelogTest, LongMessagesArriveWhole) {
  const fs::path log = dir_ / "long.log";
  Configure(WriteProperties("long.properties", "DEBUG", log, "%m%n"));
  const std::string text(5000, 'x');
  trace(4, "<%s>", text.c_str());
  EXPECT_EQ(LinesOnceWritten(log, 1), std::vector<std::string>{"<" + text + ">"});
}

// Information lines reach the file together shortly after they are logged, without a later line to push them; a
// warning or an error is written at once with every line before it; closing the file, by a new configuration or
// at the process's exit, writes what it still holds.
TEST_F(ZelogTest, InformationLinesFollowShortlyWarningsAtOnce) {
  const fs::path log = dir_ / "flush.log";
  const fs::path properties = WriteProperties("flush.properties", "DEBUG", log, "%m%n");
  Configure(properties);
  trace(4, "first");
  trace(5, "second");
  trace(3, "warned");
  EXPECT_EQ(Lines(ReadText(log)), (std::vector<std::string>{"first", "second", "warned"}));
  trace(4, "later");
  EXPECT_EQ(LinesOnceWritten(log, 4).back(), "later");
  trace(4, "closed");
  CloseLogs();
  EXPECT_EQ(Lines(ReadText(log)).back(), "closed");

  // The child starts the test binary afresh, with a folder of its own: the environment tells it this one's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv("ZELOG_TEST_EXIT_PROPERTIES", properties.c_str(), 0);
  EXPECT_EXIT(
      {
        RemoveThisProcessFolder();  // the file written is this test's own, named by the environment
        Configure(std::getenv("ZELOG_TEST_EXIT_PROPERTIES"));
        trace(4, "last words");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  ::unsetenv("ZELOG_TEST_EXIT_PROPERTIES");
  EXPECT_EQ(Lines(ReadText(log)).back(), "last words");
}

// A flood of one message is written once and counted, so it cannot roll the files over and push out
// what came before it.
TEST_F(ZelogTest, RepeatedMessagesAreCollapsed) {
  const fs::path log = dir_ / "flood.log";
  Configure(WriteProperties("flood.properties", "DEBUG", log));
  trace(4, "before the flood");
  for (int i = 0; i < 100000; ++i) trace(4, "update %s", "ctrl 2");
  trace(3, "update %s", "ctrl 2");  // the same text at another level is another message
  trace(4, "after");
  trace(4, "after");
  trace(4, "the end");
  EXPECT_EQ(LinesOnceWritten(log, 7),
            (std::vector<std::string>{"[INFO] before the flood", "[INFO] update ctrl 2",
                                      "[INFO] last message repeated 99999 times", "[WARN] update ctrl 2",
                                      "[INFO] after", "[INFO] last message repeated 1 times", "[INFO] the end"}));
}

// The rolling file counts its size instead of asking the file: it starts from what an earlier run left in the
// file, rolls over at the configured size, and loses no line and splits none on the way.
TEST_F(ZelogTest, RollsOverAtTheConfiguredSizeCountingWhatWasThere) {
  const fs::path log = dir_ / "rolling.log";
  constexpr size_t kMaxBytes = 200 * 1024;  // the least log4cplus accepts
  const std::string earlier(150 * 1024 - 1, 'e');
  std::ofstream(log) << earlier << "\n";
  const fs::path properties = WriteProperties("rolling.properties", "INFO", log, "%m%n");
  std::ofstream(properties, std::ios::app) << "log4j.appender.nexo_cm.MaxFileSize=200KB\n"
                                           << "log4j.appender.nexo_cm.MaxBackupIndex=2\n";
  Configure(properties);
  constexpr int kLines = 300;
  const std::string filler(1000, 'x');
  for (int i = 0; i < kLines; ++i) trace(4, "%04d %s", i, filler.c_str());
  CloseLogs();

  std::vector<std::string> lines;  // oldest file first
  for (const fs::path& file : {fs::path(log.string() + ".2"), fs::path(log.string() + ".1"), log}) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_LE(fs::file_size(file), kMaxBytes + filler.size() + 6) << file;
    for (const auto& line : Lines(ReadText(file))) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), kLines + 1u);
  EXPECT_EQ(lines[0], earlier);
  // The earlier run's text and the first new lines share the oldest file: the count began at its size.
  EXPECT_LT(fs::file_size(log.string() + ".2"), kMaxBytes + filler.size() + 6);
  EXPECT_GT(fs::file_size(log.string() + ".2"), kMaxBytes - filler.size());
  for (int i = 0; i < kLines; ++i) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%04d ", i);
    ASSERT_EQ(lines[i + 1], prefix + filler) << i;
  }
}

// Under a flood from several threads the file is written by batches, by the logging threads themselves and across
// rolled files: every line still arrives whole, once, in its thread's order, and a warning is in the files, with
// every line its thread logged before it, when the call that logs it returns.
TEST_F(ZelogTest, FloodedLinesArriveOnceInOrderAndWarningsAtOnce) {
  const fs::path log = dir_ / "flood.log";
  const fs::path properties = WriteProperties("flood.properties", "INFO", log, "%m%n");
  std::ofstream(properties, std::ios::app) << "log4j.appender.nexo_cm.MaxFileSize=1MB\n"
                                           << "log4j.appender.nexo_cm.MaxBackupIndex=30\n";
  Configure(properties);
  // Oldest first; a rollover only moves text to a higher suffix, so reading upwards from the open file misses none.
  const auto allLines = [&log] {
    std::vector<std::vector<std::string>> files;
    for (int suffix = 0; suffix <= 30; ++suffix) {
      files.push_back(Lines(ReadText(suffix == 0 ? log : fs::path(log.string() + "." + std::to_string(suffix)))));
    }
    std::vector<std::string> lines;
    for (auto file = files.rbegin(); file != files.rend(); ++file)
      lines.insert(lines.end(), file->begin(), file->end());
    return lines;
  };

  constexpr int kThreads = 4;
  constexpr int kLines = 25000;  // 100 bytes each: 10 MB, several of the writer's batches and rolled files
  const std::string filler(90, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) trace(4, "t%d %06d %s", t, i, filler.c_str());
    });
  }
  for (int i = 0; i < 20; ++i) {
    trace(4, "main %d", i);
    trace(3, "main warned %d", i);
    const std::vector<std::string> lines = allLines();
    const std::set<std::string> written(lines.begin(), lines.end());
    ASSERT_TRUE(written.count("main " + std::to_string(i)) && written.count("main warned " + std::to_string(i))) << i;
  }
  for (auto& thread : threads) thread.join();
  CloseLogs();

  int next[kThreads] = {};
  for (const std::string& line : allLines()) {
    int t = -1, i = -1;
    if (line.starts_with("main ")) continue;
    ASSERT_EQ(std::sscanf(line.c_str(), "t%d %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(i, next[t]) << line;
    char expected[128];
    std::snprintf(expected, sizeof expected, "t%d %06d %s", t, i, filler.c_str());
    ASSERT_EQ(line, expected);
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << t;
}

TEST_F(ZelogTest, UnreadableConfigurationSaysSoAndLogsToStandardError) {
  const fs::path log = dir_ / "before.log";
  struct Case {
    const char* name;
    fs::path path;
  };
  const Case cases[] = {{"missing", dir_ / "missing.properties"}, {"a directory", dir_}};
  for (const Case& c : cases) {
    Configure(WriteProperties("before.properties", "DEBUG", log));  // configured first: the failure must undo it
    testing::internal::CaptureStderr();
    Configure(c.path);
    trace(2, "after %s", c.name);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot read log configuration \"" + c.path.string() + "\""), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("ERROR after ") + c.name + "\n"), std::string::npos) << err;
    EXPECT_EQ(ReadText(log).find("after"), std::string::npos) << c.name;
  }
}

// Every message logged while the configuration changes twice lands exactly once: on standard error before the
// first file is configured, or in one of the files, and the last ones in the last file.
TEST_F(ZelogTest, ThreadsLogWhileConfigurationChanges) {
  constexpr int kThreads = 4;
  constexpr int kMaxMessages = 20000;
  constexpr int kTail = 50;  // messages each thread logs after the last configuration
  const fs::path logs[] = {dir_ / "a.log", dir_ / "b.log", dir_ / "c.log"};
  std::vector<fs::path> properties;
  for (int i = 0; i < 3; ++i) {
    properties.push_back(WriteProperties("p" + std::to_string(i) + ".properties", "DEBUG", logs[i], "%m%n"));
  }
  Configure(dir_ / "absent.properties");
  testing::internal::CaptureStderr();

  std::atomic<int> started{0};
  std::atomic<bool> configured{false};
  int counts[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int n = 0;
      ++started;
      while (!configured && n < kMaxMessages) trace(4, "t%d %d", t, n++);
      while (!configured) std::this_thread::yield();  // the main thread is configuring: it ends soon
      for (int i = 0; i < kTail; ++i) trace(4, "t%d %d", t, n++);
      counts[t] = n;
    });
  }
  while (started < kThreads) std::this_thread::yield();
  for (const auto& p : properties) Configure(p);
  configured = true;
  for (auto& thread : threads) thread.join();
  const std::string err = testing::internal::GetCapturedStderr();
  CloseLogs();

  std::map<std::string, int> seen;
  for (const auto& line : Lines(err)) {
    if (line.starts_with("INFO t")) ++seen[line.substr(5)];
  }
  for (const auto& log : logs) {
    for (const auto& line : Lines(ReadText(log))) ++seen[line];
  }
  const auto last = Lines(ReadText(logs[2]));
  const std::set<std::string> inLast(last.begin(), last.end());
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < counts[t]; ++n) {
      const std::string message = "t" + std::to_string(t) + " " + std::to_string(n);
      ASSERT_EQ(seen[message], 1) << message;
      if (n >= counts[t] - kTail) {
        ASSERT_TRUE(inLast.count(message)) << message;
      }
    }
  }
  size_t total = 0;
  for (const auto& entry : seen) total += entry.second;
  size_t expected = 0;
  for (int count : counts) expected += count;
  EXPECT_EQ(total, expected);
}

}  // namespace

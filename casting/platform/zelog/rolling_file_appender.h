// The rolling log file behind "org.apache.log4j.RollingFileAppender": log4cplus's own, except that
// - it keeps count of the file's size instead of asking the file for it twice per line (two lseek calls, the main
//   cost of a line), and
// - with ImmediateFlush (the default) it writes warnings and errors at once, with every line before them, and the
//   other lines within kFlushDelay, together: a burst of information lines costs a few writes, not one per line.
#pragma once

#include <log4cplus/fileappender.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelog {

class RollingFileAppender : public log4cplus::RollingFileAppender {
 public:
  static constexpr std::chrono::milliseconds kFlushDelay{20};

  explicit RollingFileAppender(const log4cplus::helpers::Properties& properties);
  ~RollingFileAppender() override;

  // Makes the class known to log4cplus under kRollingFileAppenderName; once per process is enough.
  static void Register();

  // Writes what is buffered and closes the file.
  void close() override;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override;

 private:
  // Has the flusher write the buffered lines within kFlushDelay. Called under the appender's lock.
  void flushSoon();
  void runFlusher();

  long size_ = -1;  // bytes in the open file; -1: ask the file
  std::mutex flushLock_;
  std::condition_variable flushWake_;
  bool flushDue_ = false;
  bool stopping_ = false;
  std::thread flusher_;  // started with the first line it has to write
};

inline constexpr char kRollingFileAppenderName[] = "zelog::RollingFileAppender";

}  // namespace zelog

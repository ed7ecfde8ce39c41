// The rolling log file behind "org.apache.log4j.RollingFileAppender": log4cplus's own, except that
// - it keeps count of the file's size instead of asking the file for it twice per line (two lseek calls, the main
//   cost of a line),
// - with ImmediateFlush (the default) it writes warnings and errors at once, with every line before them, and the
//   other lines within kFlushDelay, together: a burst of information lines costs a few writes, not one per line, and
// - those writes are made by a thread of its own: the thread that logs an information line only copies it into
//   memory, and copying the text into the kernel's page cache was the largest part of what was left of a line.
#pragma once

#include <log4cplus/fileappender.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace zelog {

class RollingFileAppender : public log4cplus::RollingFileAppender {
 public:
  static constexpr std::chrono::milliseconds kFlushDelay{20};
  // Lines waiting past this many bytes have the writer start at once, not at the end of kFlushDelay.
  static constexpr size_t kWriteSoonBytes = 64 * 1024;
  // A writer that falls this far behind has the logging threads write for themselves.
  static constexpr size_t kMaxPendingBytes = 4 * 1024 * 1024;

  explicit RollingFileAppender(const log4cplus::helpers::Properties& properties);
  ~RollingFileAppender() override;

  // Makes the class known to log4cplus under kRollingFileAppenderName; once per process is enough.
  static void Register();

  // Writes what is buffered and closes the file.
  void close() override;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override;

 private:
  // The event's line as the layout writes it. Called under the appender's lock.
  const std::string& format(const log4cplus::spi::InternalLoggingEvent& event);
  // Hands the pending lines to the file stream, then flushes it when `flush`. Called under the appender's lock.
  void writePending(bool flush);
  // Writes the pending lines, then rolls the file over. Called under the appender's lock.
  void rollOver();
  // Has the writer write the pending lines within kFlushDelay, or at once when `now`. Called under the appender's
  // lock.
  void flushSoon(bool now);
  void runFlusher();
  // The writer's turn: takes the pending lines under the appender's lock, writes them without it.
  void writeBatch();

  long size_ = -1;       // bytes in the open file, the pending lines counted; -1: ask the file
  std::string line_;     // the last line formatted, its capacity kept
  std::string pending_;  // lines not yet handed to the file stream; under the appender's lock
  // The file stream `out` (and, while the writer writes, `batch_`): taken after the appender's lock, never before
  // it, so a writer's batch reaches the file before any line that came after it.
  std::mutex writeLock_;
  std::string batch_;
  std::atomic<bool> streamFailed_ = false;  // the stream failed; log4cplus's own path reopens it

  std::mutex flushLock_;
  std::condition_variable flushWake_;
  // Set and cleared under flushLock_; read without it on the logging path.
  std::atomic<bool> flushDue_ = false;
  std::atomic<bool> writeNow_ = false;
  bool stopping_ = false;
  std::thread flusher_;  // started with the first line it has to write
};

inline constexpr char kRollingFileAppenderName[] = "zelog::RollingFileAppender";

}  // namespace zelog

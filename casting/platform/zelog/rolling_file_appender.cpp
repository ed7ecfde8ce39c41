#include "casting/platform/zelog/rolling_file_appender.h"

#include <log4cplus/spi/factory.h>
#include <log4cplus/spi/loggingevent.h>
#include <log4cplus/thread/syncprims.h>

#include <memory>

#include "casting/platform/zelog/pattern_layout.h"

namespace zelog {

RollingFileAppender::RollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::RollingFileAppender(properties), streamFailed_(!out.good()) {}

// log4cplus closes an appender from the most derived destructor: the base's would not stop the flusher.
RollingFileAppender::~RollingFileAppender() { destructorImpl(); }

void RollingFileAppender::Register() {
  using Factory = log4cplus::spi::FactoryTempl<RollingFileAppender, log4cplus::spi::AppenderFactory>;
  log4cplus::spi::getAppenderFactoryRegistry().put(std::make_unique<Factory>(kRollingFileAppenderName));
}

void RollingFileAppender::close() {
  {
    std::lock_guard lock(flushLock_);
    stopping_ = true;
  }
  flushWake_.notify_all();
  // Not under the appender's lock: the flusher may be waiting for it.
  if (flusher_.joinable()) flusher_.join();
  // One hold of the (recursive) lock from the last pending line to the closed file: a line logged in between
  // would have no flusher left to write it.
  log4cplus::thread::MutexGuard guard(access_mutex);
  if (!closed) writePending(false);
  log4cplus::RollingFileAppender::close();  // flushes what is left
}

void RollingFileAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
  // A file shared with other processes through a lock file grows under us, and a file that failed is reopened
  // by log4cplus's own path: both ask the file, as log4cplus does.
  if (useLockFile || streamFailed_.load(std::memory_order_relaxed)) {
    writePending(false);
    std::lock_guard write(writeLock_);
    log4cplus::RollingFileAppender::append(event);
    streamFailed_ = !out.good();
    size_ = -1;
    return;
  }
  if (size_ < 0) {
    std::lock_guard write(writeLock_);
    size_ = static_cast<long>(out.tellp()) + static_cast<long>(pending_.size());
  }
  if (size_ > maxFileSize) rollOver();
  const log4cplus::tstring& text = format(event);
  pending_ += text;
  size_ += static_cast<long>(text.size());
  if (immediateFlush && event.getLogLevel() >= log4cplus::WARN_LOG_LEVEL) {
    writePending(true);
  } else if (pending_.size() >= kMaxPendingBytes) {
    writePending(false);
  } else if (pending_.size() >= kWriteSoonBytes) {
    flushSoon(true);
  } else if (immediateFlush) {
    flushSoon(false);
  }
  if (size_ > maxFileSize) rollOver();
}

// Zelog's own layout writes the line straight into a string kept for it, without log4cplus's string stream.
const std::string& RollingFileAppender::format(const log4cplus::spi::InternalLoggingEvent& event) {
  auto* own = dynamic_cast<PatternLayout*>(layout.get());
  if (own == nullptr) return formatEvent(event);
  line_.clear();
  if (!own->appendLine(line_, event)) return formatEvent(event);
  return line_;
}

void RollingFileAppender::writePending(bool flush) {
  std::lock_guard write(writeLock_);
  if (!pending_.empty()) out.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  pending_.clear();
  if (flush) out.flush();
  if (!out.good()) streamFailed_ = true;
}

void RollingFileAppender::rollOver() {
  // The flusher takes pending lines under the appender's lock, which this caller holds: none can come
  // between these two.
  writePending(false);
  std::lock_guard write(writeLock_);
  rollover(true);
  size_ = static_cast<long>(out.tellp());
  streamFailed_ = !out.good();
}

void RollingFileAppender::flushSoon(bool now) {
  // Read without the flusher's lock: the flusher clears them before it takes the appender's lock to take the
  // pending lines, which this caller holds, so the turn still due takes this line with it.
  if ((now ? writeNow_ : flushDue_).load(std::memory_order_relaxed)) return;
  std::unique_lock lock(flushLock_);
  if (stopping_) return;
  flushDue_ = true;
  if (now) writeNow_ = true;
  if (!flusher_.joinable()) {
    flusher_ = std::thread([this] { runFlusher(); });
    return;
  }
  lock.unlock();
  flushWake_.notify_one();
}

void RollingFileAppender::runFlusher() {
  std::unique_lock lock(flushLock_);
  for (;;) {
    flushWake_.wait(lock, [this] { return flushDue_ || stopping_; });
    // The lines of the next kFlushDelay go with this one; a close writes them at once.
    flushWake_.wait_for(lock, kFlushDelay, [this] { return writeNow_ || stopping_; });
    if (stopping_) return;
    flushDue_ = false;
    writeNow_ = false;
    lock.unlock();
    writeBatch();
    lock.lock();
  }
}

void RollingFileAppender::writeBatch() {
  std::unique_lock guard(access_mutex);
  if (closed) return;
  std::lock_guard write(writeLock_);
  batch_.swap(pending_);
  guard.unlock();
  out.write(batch_.data(), static_cast<std::streamsize>(batch_.size()));
  out.flush();
  batch_.clear();
  if (!out.good()) streamFailed_ = true;
}

}  // namespace zelog

#include "casting/platform/zelog/rolling_file_appender.h"

#include <log4cplus/spi/factory.h>
#include <log4cplus/spi/loggingevent.h>
#include <log4cplus/thread/syncprims.h>

#include <memory>

namespace zelog {

RollingFileAppender::RollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::RollingFileAppender(properties) {}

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
  log4cplus::RollingFileAppender::close();  // flushes what is left
}

void RollingFileAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
  // A file shared with other processes through a lock file grows under us, and a file that failed is reopened
  // by log4cplus's own path: both ask the file, as log4cplus does.
  if (useLockFile || !out.good()) {
    log4cplus::RollingFileAppender::append(event);
    size_ = -1;
    return;
  }
  if (size_ < 0) size_ = static_cast<long>(out.tellp());
  if (size_ > maxFileSize) {
    rollover(true);
    size_ = static_cast<long>(out.tellp());
  }
  const log4cplus::tstring& text = formatEvent(event);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (immediateFlush) {
    if (event.getLogLevel() >= log4cplus::WARN_LOG_LEVEL) {
      out.flush();
    } else {
      flushSoon();
    }
  }
  size_ += static_cast<long>(text.size());
  if (size_ > maxFileSize) {
    rollover(true);
    size_ = static_cast<long>(out.tellp());
  }
}

void RollingFileAppender::flushSoon() {
  std::unique_lock lock(flushLock_);
  if (flushDue_ || stopping_) return;
  flushDue_ = true;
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
    flushWake_.wait_for(lock, kFlushDelay, [this] { return stopping_; });
    if (stopping_) return;
    flushDue_ = false;
    lock.unlock();
    {
      log4cplus::thread::MutexGuard guard(access_mutex);
      if (!closed) out.flush();
    }
    lock.lock();
  }
}

}  // namespace zelog

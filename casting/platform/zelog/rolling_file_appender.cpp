#include "casting/platform/zelog/rolling_file_appender.h"

#include <log4cplus/spi/factory.h>

#include <memory>

namespace zelog {

RollingFileAppender::RollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::RollingFileAppender(properties) {}

void RollingFileAppender::Register() {
  using Factory = log4cplus::spi::FactoryTempl<RollingFileAppender, log4cplus::spi::AppenderFactory>;
  log4cplus::spi::getAppenderFactoryRegistry().put(std::make_unique<Factory>(kRollingFileAppenderName));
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
  if (immediateFlush) out.flush();
  size_ += static_cast<long>(text.size());
  if (size_ > maxFileSize) {
    rollover(true);
    size_ = static_cast<long>(out.tellp());
  }
}

}  // namespace zelog

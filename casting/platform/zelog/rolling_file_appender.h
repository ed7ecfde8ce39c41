// The rolling log file behind "org.apache.log4j.RollingFileAppender": log4cplus's own, except that it keeps count of
// the file's size instead of asking the file for it twice per line (two lseek calls, the main cost of a line).
#pragma once

#include <log4cplus/fileappender.h>

namespace zelog {

class RollingFileAppender : public log4cplus::RollingFileAppender {
 public:
  explicit RollingFileAppender(const log4cplus::helpers::Properties& properties);

  // Makes the class known to log4cplus under kRollingFileAppenderName; once per process is enough.
  static void Register();

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override;

 private:
  long size_ = -1;  // bytes in the open file; -1: ask the file
};

inline constexpr char kRollingFileAppenderName[] = "zelog::RollingFileAppender";

}  // namespace zelog

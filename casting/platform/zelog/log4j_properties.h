// Turns a log4j-style properties text into the form log4cplus reads, so files written for log4j configure Zelog.
#pragma once

#include <string>

namespace zelog {

// Keys "log4j.*" become "log4cplus.*", class names "org.apache.log4j.X" become "log4cplus::X" (RollingFileAppender
// becomes Zelog's own "zelog::RollingFileAppender"), and the date
// conversions of a ConversionPattern ("%d", "%d{yyyy-MM-dd HH:mm:ss,SSS}", "%d{ISO8601}") become log4cplus'
// local-time "%D{strftime}". Every other line passes unchanged.
std::string TranslateLog4jProperties(const std::string& text);

// A log4j SimpleDateFormat ("yyyy-MM-dd HH:mm:ss.SSS", or ISO8601 / ABSOLUTE / DATE) as a log4cplus date format.
std::string TranslateDateFormat(const std::string& format);

}  // namespace zelog

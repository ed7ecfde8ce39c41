// The log4j-to-log4cplus translation of property keys, class names and layout date patterns.
#include "casting/platform/zelog/log4j_properties.h"

#include <gtest/gtest.h>

namespace zelog {
namespace {

// The expected text also pins the parsing rules: blanks around a key and its "=" are dropped,
// "log4j." and the class prefix are replaced separately, and a line is split at its first "=", so
// "/tmp/a=b.log" keeps the second one. The comment line and the line without "=" come out as they
// went in.
TEST(Log4jPropertiesTest, TranslatesKeysClassNamesAndPatterns) {
  const std::string log4j =
      "# nexo\n"
      "log4j.rootLogger=DEBUG, console\n"
      "  log4j.appender.nexo_cm = org.apache.log4j.RollingFileAppender\n"
      "log4j.appender.nexo_cm.File=/tmp/a=b.log\n"
      "log4j.appender.nexo_cm.layout=org.apache.log4j.PatternLayout\n"
      "log4j.appender.nexo_cm.layout.ConversionPattern=%d{yyyy-MM-dd HH:mm:ss,SSS} [%-5p] %m%n\n"
      "log4j.additivity.nexo_cm=false\n"
      "plain line\n";
  EXPECT_EQ(TranslateLog4jProperties(log4j),
            "# nexo\n"
            "log4cplus.rootLogger=DEBUG, console\n"
            "log4cplus.appender.nexo_cm=zelog::RollingFileAppender\n"
            "log4cplus.appender.nexo_cm.File=/tmp/a=b.log\n"
            "log4cplus.appender.nexo_cm.layout=zelog::PatternLayout\n"
            "log4cplus.appender.nexo_cm.layout.ConversionPattern=%D{%Y-%m-%d %H:%M:%S,%q} [%-5p] %m%n\n"
            "log4cplus.additivity.nexo_cm=false\n"
            "plain line\n");
}

TEST(Log4jPropertiesTest, TranslatesDateConversions) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // The "T" case shows a quoted literal losing its quotes, and "%%%c{1}" shows "%%" being consumed
  // as a pair, which leaves "%c{1}" a conversion of its own.
  const Case cases[] = {
      {"%d %m%n", "%D{%Y-%m-%d %H:%M:%S,%q} %m%n"},
      {"%d{ISO8601}", "%D{%Y-%m-%d %H:%M:%S,%q}"},
      {"%d{ABSOLUTE} %p", "%D{%H:%M:%S,%q} %p"},
      {"%d{dd MMM yy hh:mm a}", "%D{%d %b %y %I:%M %p}"},
      {"%d{yyyyMMdd'T'HHmmss}", "%D{%Y%m%dT%H%M%S}"},
      {"%d{HH:mm:ss}%%%c{1}", "%D{%H:%M:%S}%%%c{1}"},
      {"%-5p %t %l", "%-5p %t %l"},
  };
  for (const Case& c : cases) {
    // The input has no newline, yet one is expected: the translator ends each line it writes with
    // "\n".
    EXPECT_EQ(TranslateLog4jProperties(std::string("log4j.appender.A.layout.ConversionPattern=") + c.pattern),
              std::string("log4cplus.appender.A.layout.ConversionPattern=") + c.expected + "\n")
        << c.pattern;
  }
}

}  // namespace
}  // namespace zelog

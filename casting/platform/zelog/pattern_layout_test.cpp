// Zelog's pattern layout writes exactly what log4cplus's own writes for the same pattern and event, a date
// kept from one line to the next and a line written without log4cplus's converters included.
#include "casting/platform/zelog/pattern_layout.h"

#include <gtest/gtest.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <sstream>

namespace zelog {
namespace {

using log4cplus::helpers::Time;
using namespace std::chrono_literals;

log4cplus::spi::InternalLoggingEvent eventAt(Time time, const std::string& message,
                                             log4cplus::LogLevel level = log4cplus::INFO_LOG_LEVEL) {
  return log4cplus::spi::InternalLoggingEvent("nexo_cm", level, "", {}, message, "worker-1", "worker-1", time,
                                              "file.cpp", 7);
}

std::string formatted(log4cplus::Layout& layout, const log4cplus::spi::InternalLoggingEvent& event) {
  log4cplus::tostringstream out;
  layout.formatAndAppend(out, event);
  return out.str();
}

TEST(PatternLayoutTest, WritesWhatLog4cplusWrites) {
  struct Case {
    const char* pattern;
    bool writtenHere;  // the whole line without log4cplus's converters
  };
  const Case cases[] = {
      {"%D{%Y-%m-%d %H:%M:%S,%q} [%t] %-5p %m%n", true},  // the shipped pattern, translated
      {"%d{%H:%M:%S.%q} %m%n", true},                     // in UTC
      {"%D{%q|%%q|%Y%%|%q} %p%n", true},                  // milliseconds twice, a literal "%q" and "%"
      {"%D{%H:%M:%S}", true},                             // a date and nothing else
      {"[%t] %-5p %m%n", true},                           // no date
      {"%5p|%-3p|%-p|%12t|%-12t|%0p|%8m.%%.%n", true},    // widths either way, one that every level exceeds
      {"%%%m%%", true},                                   // literal percent signs around the message
      {"%D{%H:%M:%S,%Q} %m%n", false},                    // fractions of a millisecond: log4cplus alone
      {"%m %D{%H:%M:%S,%q}%n", false},                    // a date later in the line: log4cplus alone
      {"%-30D{%H:%M:%S} %m%n", false},                    // a width: log4cplus alone
      {"%D{%H:%M:%S %m%n", false},                        // no closing brace: log4cplus alone
      {"[%t] %-5p %c %m%n", false},                       // another conversion
      {"%.2p %m%n", false},                               // a maximum width
      {"%-5.3p %m%n", false},                             // a width and a maximum
      {"%p{x} %m%n", false},                              // an option
      {"%m%", false},                                     // a lone percent sign at the end
      {"%5n", false},                                     // a width on the line end
  };
  // A second's first and last millisecond, the next second, then an earlier one again (clocks go back).
  const Time start{std::chrono::duration_cast<log4cplus::helpers::Duration>(1767225599s)};
  const Time times[] = {start, start + 999999us, start + 1005ms, start + 1005ms + 1us, start - 2h + 250ms};
  const log4cplus::LogLevel levels[] = {log4cplus::TRACE_LOG_LEVEL, log4cplus::DEBUG_LOG_LEVEL,
                                        log4cplus::INFO_LOG_LEVEL,  log4cplus::WARN_LOG_LEVEL,
                                        log4cplus::ERROR_LOG_LEVEL, log4cplus::FATAL_LOG_LEVEL};
  for (const Case& c : cases) {
    log4cplus::PatternLayout theirs(c.pattern);
    PatternLayout ours(c.pattern);
    for (const Time& time : times) {
      for (const log4cplus::LogLevel level : levels) {
        const auto event = eventAt(time, "hello 100%", level);
        const std::string expected = formatted(theirs, event);
        EXPECT_EQ(formatted(ours, event), expected) << c.pattern << " at " << time.time_since_epoch().count() << " µs";
        std::string line = "kept|";
        EXPECT_EQ(ours.appendLine(line, event), c.writtenHere) << c.pattern;
        EXPECT_EQ(line, c.writtenHere ? "kept|" + expected : "kept|") << c.pattern;
      }
    }
  }
}

}  // namespace
}  // namespace zelog

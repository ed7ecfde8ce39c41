// Zelog's pattern layout writes exactly what log4cplus's own writes for the same pattern and event, a date
// kept from one line to the next included.
#include "casting/platform/zelog/pattern_layout.h"

#include <gtest/gtest.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <sstream>

namespace zelog {
namespace {

using log4cplus::helpers::Time;
using namespace std::chrono_literals;

log4cplus::spi::InternalLoggingEvent eventAt(Time time, const std::string& message) {
  return log4cplus::spi::InternalLoggingEvent("nexo_cm", log4cplus::INFO_LOG_LEVEL, "", {}, message, "worker-1",
                                              "worker-1", time, "file.cpp", 7);
}

std::string formatted(log4cplus::Layout& layout, const log4cplus::spi::InternalLoggingEvent& event) {
  log4cplus::tostringstream out;
  layout.formatAndAppend(out, event);
  return out.str();
}

TEST(PatternLayoutTest, WritesWhatLog4cplusWrites) {
  const char* const patterns[] = {
      "%D{%Y-%m-%d %H:%M:%S,%q} [%t] %-5p %m%n",  // the shipped pattern, translated
      "%d{%H:%M:%S.%q} %m%n",                     // in UTC
      "%D{%q|%%q|%Y%%|%q} %p%n",                  // milliseconds twice, a literal "%q" and "%"
      "%D{%H:%M:%S}",                             // a date and nothing else
      "%D{%H:%M:%S,%Q} %m%n",                     // fractions of a millisecond: log4cplus alone
      "%m %D{%H:%M:%S,%q}%n",                     // a date later in the line: log4cplus alone
      "%-30D{%H:%M:%S} %m%n",                     // a width: log4cplus alone
      "%D{%H:%M:%S %m%n",                         // no closing brace: log4cplus alone
      "[%t] %-5p %c %m%n",                        // no date
  };
  // A second's first and last millisecond, the next second, then an earlier one again (clocks go back).
  const Time start{std::chrono::duration_cast<log4cplus::helpers::Duration>(1767225599s)};
  const Time times[] = {start, start + 999999us, start + 1005ms, start + 1005ms + 1us, start - 2h + 250ms};
  for (const char* pattern : patterns) {
    log4cplus::PatternLayout theirs(pattern);
    PatternLayout ours(pattern);
    for (const Time& time : times) {
      const auto event = eventAt(time, "hello");
      EXPECT_EQ(formatted(ours, event), formatted(theirs, event))
          << pattern << " at " << time.time_since_epoch().count() << " µs";
    }
  }
}

}  // namespace
}  // namespace zelog

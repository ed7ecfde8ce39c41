// The layout behind "org.apache.log4j.PatternLayout": log4cplus's own, except that a pattern that starts
// with its date (the shipped "%d{yyyy-MM-dd HH:mm:ss,SSS} [%t] %-5p %m%n") has that date's text made once a
// second instead of once a line. Formatting the date was the largest part of writing an information line.
#pragma once

#include <log4cplus/layout.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelog {

class PatternLayout : public log4cplus::Layout {
 public:
  // `pattern` in log4cplus's syntax (the properties reader translates log4j's).
  explicit PatternLayout(const std::string& pattern);
  explicit PatternLayout(const log4cplus::helpers::Properties& properties);
  ~PatternLayout() override;

  void formatAndAppend(log4cplus::tostream& output, const log4cplus::spi::InternalLoggingEvent& event) override;

  // Makes the class known to log4cplus under kPatternLayoutName; once per process is enough.
  static void Register();

 private:
  // The pattern's leading date, when it has one this layout can keep: its format split at each "%q"
  // (milliseconds), the only part of it that changes within a second.
  struct LeadingDate {
    std::vector<std::string> pieces;
    bool utc = false;
  };
  static std::unique_ptr<LeadingDate> leadingDate(const std::string& pattern, size_t& dateEnd);

  std::unique_ptr<LeadingDate> date_;
  std::unique_ptr<log4cplus::PatternLayout> rest_;  // the rest of the pattern (none: empty), or all of it
  std::mutex cacheLock_;
  long long cachedSecond_ = -1;
  std::vector<std::string> cachedPieces_;  // the pieces as formatted for cachedSecond_
};

inline constexpr char kPatternLayoutName[] = "zelog::PatternLayout";

}  // namespace zelog

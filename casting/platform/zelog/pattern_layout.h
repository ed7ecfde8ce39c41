// The layout behind "org.apache.log4j.PatternLayout": log4cplus's own, except that a pattern that starts
// with its date (the shipped "%d{yyyy-MM-dd HH:mm:ss,SSS} [%t] %-5p %m%n") has that date's text made once a
// second instead of once a line, and a rest made only of text, "%t", "%p" (with a width) "%m" and "%n" is
// written straight into the line instead of through log4cplus's converters and a string stream. Those two
// were the largest parts of writing an information line.
#pragma once

#include <log4cplus/layout.h>

#include <memory>
#include <mutex>
#include <optional>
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

  // Appends the event's line to `line` and returns true when this layout writes every part of its pattern
  // itself; false, with `line` untouched, when log4cplus formats some of it.
  bool appendLine(std::string& line, const log4cplus::spi::InternalLoggingEvent& event);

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

  // One part of a rest this layout writes itself.
  struct Part {
    enum Kind { kText, kThread, kLevel, kMessage } kind = kText;
    std::string text;   // kText
    size_t width = 0;   // padded with blanks to this many characters
    bool left = false;  // blanks after the text, not before
  };
  // The parts of `rest`, or nothing when some of it is left to log4cplus.
  static std::optional<std::vector<Part>> ownParts(const std::string& rest);
  void appendDate(std::string& line, const log4cplus::helpers::Time& time);

  std::unique_ptr<LeadingDate> date_;
  std::optional<std::vector<Part>> parts_;          // the rest as this layout writes it
  std::unique_ptr<log4cplus::PatternLayout> rest_;  // otherwise the rest of the pattern (none: empty), or all of it
  std::mutex cacheLock_;
  long long cachedSecond_ = -1;
  std::vector<std::string> cachedPieces_;  // the pieces as formatted for cachedSecond_
};

inline constexpr char kPatternLayoutName[] = "zelog::PatternLayout";

}  // namespace zelog

/*
 * Splits a layout pattern once, at construction, so that little is left to do for each event. A
 * leading date is cut off first; what follows becomes either a list of parts written directly or
 * one log4cplus layout that formats it whole, and exactly one of these two is set. Formatting an
 * event then joins the date text, cached for the current second, with the parts or with
 * log4cplus's output. The cache is the only state that changes after construction, and a mutex
 * guards it.
 */
#include "casting/platform/zelog/pattern_layout.h"

#include <log4cplus/helpers/property.h>
#include <log4cplus/helpers/timehelper.h>
#include <log4cplus/spi/factory.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>

namespace zelog {

namespace {

std::string patternOf(const log4cplus::helpers::Properties& properties) {
  // log4cplus's own layout reads "Pattern" before "ConversionPattern".
  if (properties.exists("Pattern")) return properties.getProperty("Pattern");
  return properties.getProperty("ConversionPattern");
}

}  // namespace

PatternLayout::PatternLayout(const std::string& pattern) {
  size_t dateEnd = 0;
  date_ = leadingDate(pattern, dateEnd);
  const std::string rest = date_ ? pattern.substr(dateEnd) : pattern;
  // log4cplus puts a default pattern in place of an empty one: a pattern that is only a date has no rest.
  if (date_ || !rest.empty()) parts_ = ownParts(rest);
  // An empty pattern without a date still gets a log4cplus layout, which supplies its default.
  // After a date, an empty rest has already become an empty part list, so nothing is added behind
  // the date.
  if (!parts_ && (!date_ || !rest.empty())) rest_ = std::make_unique<log4cplus::PatternLayout>(rest);
}

PatternLayout::PatternLayout(const log4cplus::helpers::Properties& properties) : PatternLayout(patternOf(properties)) {}

PatternLayout::~PatternLayout() = default;

// Has to run before log4cplus reads a configuration that names this layout. The registered name
// must stay the spelling that TranslateLog4jProperties writes for log4j's pattern layout.
void PatternLayout::Register() {
  using Factory = log4cplus::spi::FactoryTempl<PatternLayout, log4cplus::spi::LayoutFactory>;
  log4cplus::spi::getLayoutFactoryRegistry().put(std::make_unique<Factory>(kPatternLayoutName));
}

// "%D{format}" (local time) or "%d{format}" (UTC) at the very start, with no width or alignment, and no
// "%Q" (fractions of a millisecond) in the format; anything else is left to log4cplus whole.
std::unique_ptr<PatternLayout::LeadingDate> PatternLayout::leadingDate(const std::string& pattern, size_t& dateEnd) {
  if (pattern.size() < 4 || pattern[0] != '%' || (pattern[1] != 'D' && pattern[1] != 'd') || pattern[2] != '{')
    return nullptr;
  const size_t close = pattern.find('}', 3);
  if (close == std::string::npos) return nullptr;
  auto date = std::make_unique<LeadingDate>();
  date->utc = pattern[1] == 'd';
  const std::string format = pattern.substr(3, close - 3);
  std::string piece;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      piece += format[i];
      continue;
    }
    // Taking the character after "%" together with it keeps "%%q" a literal percent and a "q", not
    // a milliseconds field.
    const char next = format[++i];
    if (next == 'Q') return nullptr;
    if (next == 'q') {
      date->pieces.push_back(piece);
      piece.clear();
    } else {
      piece += {'%', next};
    }
  }
  // Pushed even when empty, so there is always one piece more than there are "%q": "%S,%q" gives
  // "%S," and "", and the milliseconds go between them.
  date->pieces.push_back(piece);
  dateEnd = close + 1;
  return date;
}

// Text, "%%", and "%t", "%p", "%m" with an optional "-" and a width, and "%n"; anything else (a maximum
// width, an option in braces, another conversion) is left to log4cplus whole.
std::optional<std::vector<PatternLayout::Part>> PatternLayout::ownParts(const std::string& rest) {
  std::vector<Part> parts;
  std::string text;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      text += rest[i];
      continue;
    }
    if (i + 1 < rest.size() && rest[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    // For example " [%-5p] %m%n" becomes the text " [", the level padded on the right to 5, the
    // text "] ", the message and the text "\n".
    Part part;
    size_t at = i + 1;
    if (at < rest.size() && rest[at] == '-') {
      part.left = true;
      ++at;
    }
    for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at)
      part.width = part.width * 10 + (rest[at] - '0');
    if (at >= rest.size() || part.width > 1000) return std::nullopt;
    if (at + 1 < rest.size() && rest[at + 1] == '{') return std::nullopt;
    switch (rest[at]) {
      case 't': part.kind = Part::kThread; break;
      case 'p': part.kind = Part::kLevel; break;
      case 'm': part.kind = Part::kMessage; break;
      case 'n':
        if (part.width > 0 || part.left) return std::nullopt;
        // A newline joins the pending text instead of becoming a part, so "%n" next to literal
        // text costs no extra step per event.
        text += '\n';
        i = at;
        continue;
      default: return std::nullopt;
    }
    if (!text.empty()) parts.push_back(Part{Part::kText, std::move(text)});
    // A moved-from string has no specified content, so it is emptied before more text is
    // collected.
    text.clear();
    parts.push_back(std::move(part));
    i = at;
  }
  if (!text.empty()) parts.push_back(Part{Part::kText, std::move(text)});
  return parts;
}

// Needs date_ to be set; both callers check it.
void PatternLayout::appendDate(std::string& line, const log4cplus::helpers::Time& time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  // Rounds down, not toward zero, so the remainder stays within 0 to 999 milliseconds even before
  // the epoch. A remainder of 56 is written as "056".
  const auto second = floor<seconds>(sinceEpoch);
  const auto millisecond = static_cast<int>(duration_cast<milliseconds>(sinceEpoch - second).count());
  const char millis[] = {static_cast<char>('0' + millisecond / 100), static_cast<char>('0' + millisecond / 10 % 10),
                         static_cast<char>('0' + millisecond % 10)};
  std::lock_guard lock(cacheLock_);
  if (second.count() != cachedSecond_) {
    // The fraction is dropped so that the cached text is the same whichever event of that second
    // comes first.
    const log4cplus::helpers::Time whole{duration_cast<log4cplus::helpers::Duration>(second)};
    cachedPieces_.clear();
    for (const std::string& piece : date_->pieces)
      cachedPieces_.push_back(piece.empty() ? piece : log4cplus::helpers::getFormattedTime(piece, whole, date_->utc));
    cachedSecond_ = second.count();
  }
  for (size_t i = 0; i < cachedPieces_.size(); ++i) {
    if (i > 0) line.append(millis, sizeof millis);
    line += cachedPieces_[i];
  }
}

bool PatternLayout::appendLine(std::string& line, const log4cplus::spi::InternalLoggingEvent& event) {
  if (!parts_) return false;
  if (date_) appendDate(line, event.getTimestamp());
  for (const Part& part : *parts_) {
    const std::string* text = &part.text;
    if (part.kind == Part::kThread) text = &event.getThread();
    if (part.kind == Part::kLevel) text = &log4cplus::getLogLevelManager().toString(event.getLogLevel());
    if (part.kind == Part::kMessage) text = &event.getMessage();
    // The width is a minimum: "INFO" under "%-5p" gains one blank, while a longer text is written
    // uncut.
    const size_t blanks = part.width > text->size() ? part.width - text->size() : 0;
    if (!part.left) line.append(blanks, ' ');
    line += *text;
    if (part.left) line.append(blanks, ' ');
  }
  return true;
}

void PatternLayout::formatAndAppend(log4cplus::tostream& output, const log4cplus::spi::InternalLoggingEvent& event) {
  std::string line;
  // When appendLine declines, it has not written the date either, so the date is added here and
  // rest_ then formats what follows it.
  if (!appendLine(line, event) && date_) appendDate(line, event.getTimestamp());
  output.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (rest_) rest_->formatAndAppend(output, event);
}

}  // namespace zelog

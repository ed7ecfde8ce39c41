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
  // log4cplus puts a default pattern in place of an empty one: a pattern that is only a date has no rest.
  if (!date_ || dateEnd < pattern.size())
    rest_ = std::make_unique<log4cplus::PatternLayout>(date_ ? pattern.substr(dateEnd) : pattern);
}

PatternLayout::PatternLayout(const log4cplus::helpers::Properties& properties) : PatternLayout(patternOf(properties)) {}

PatternLayout::~PatternLayout() = default;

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
    const char next = format[++i];
    if (next == 'Q') return nullptr;
    if (next == 'q') {
      date->pieces.push_back(piece);
      piece.clear();
    } else {
      piece += {'%', next};
    }
  }
  date->pieces.push_back(piece);
  dateEnd = close + 1;
  return date;
}

void PatternLayout::formatAndAppend(log4cplus::tostream& output, const log4cplus::spi::InternalLoggingEvent& event) {
  if (date_) {
    using namespace std::chrono;
    const auto sinceEpoch = event.getTimestamp().time_since_epoch();
    const auto second = floor<seconds>(sinceEpoch);
    const auto millisecond = static_cast<int>(duration_cast<milliseconds>(sinceEpoch - second).count());
    const char millis[] = {static_cast<char>('0' + millisecond / 100), static_cast<char>('0' + millisecond / 10 % 10),
                           static_cast<char>('0' + millisecond % 10), '\0'};
    std::lock_guard lock(cacheLock_);
    if (second.count() != cachedSecond_) {
      const log4cplus::helpers::Time whole{duration_cast<log4cplus::helpers::Duration>(second)};
      cachedPieces_.clear();
      for (const std::string& piece : date_->pieces)
        cachedPieces_.push_back(piece.empty() ? piece : log4cplus::helpers::getFormattedTime(piece, whole, date_->utc));
      cachedSecond_ = second.count();
    }
    for (size_t i = 0; i < cachedPieces_.size(); ++i) {
      if (i > 0) output << millis;
      output << cachedPieces_[i];
    }
  }
  if (rest_) rest_->formatAndAppend(output, event);
}

}  // namespace zelog

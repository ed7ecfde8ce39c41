// Translation of log4j property keys, class names and date patterns to their log4cplus spelling.
#include "casting/platform/zelog/log4j_properties.h"

#include <sstream>
#include <string_view>

namespace zelog {
namespace {

constexpr std::string_view kLog4jKey = "log4j.";
constexpr std::string_view kLog4jClass = "org.apache.log4j.";
constexpr std::string_view kPatternKey = ".ConversionPattern";
// log4j's rolling file is Zelog's own (log4cplus's, keeping count of the file's size).
constexpr std::string_view kRollingFile = "org.apache.log4j.RollingFileAppender";
constexpr std::string_view kOwnRollingFile = "zelog::RollingFileAppender";
// log4j's pattern layout is Zelog's own (log4cplus's, making a leading date's text once a second).
constexpr std::string_view kPatternLayout = "org.apache.log4j.PatternLayout";
constexpr std::string_view kOwnPatternLayout = "zelog::PatternLayout";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The strftime spelling of one run of a repeated SimpleDateFormat letter; empty when it has none.
std::string_view DateField(char letter, size_t count) {
  switch (letter) {
    case 'y': return count == 2 ? "%y" : "%Y";
    case 'M': return count >= 4 ? "%B" : count == 3 ? "%b" : "%m";
    case 'd': return "%d";
    case 'H': return "%H";
    case 'h': return "%I";
    case 'm': return "%M";
    case 's': return "%S";
    case 'S': return "%q";  // milliseconds
    case 'a': return "%p";
    case 'E': return count >= 4 ? "%A" : "%a";
    default: return {};
  }
}

// Rewrites the "%d" conversions of a log4j layout pattern; other conversions read the same in log4cplus.
std::string TranslatePattern(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += "%%";
      ++i;
      continue;
    }
    // Copy flags such as "-5" so that "%-5p" stays whole; only a following 'd' is rewritten.
    size_t j = i + 1;
    while (j < pattern.size() && (pattern[j] == '-' || pattern[j] == '.' || (pattern[j] >= '0' && pattern[j] <= '9')))
      ++j;
    if (j >= pattern.size() || pattern[j] != 'd') {
      out += pattern.substr(i, j - i);
      i = j - 1;
      continue;
    }
    std::string format = "ISO8601";
    size_t end = j;
    if (j + 1 < pattern.size() && pattern[j + 1] == '{') {
      const auto close = pattern.find('}', j + 2);
      if (close != std::string_view::npos) {
        format = pattern.substr(j + 2, close - j - 2);
        end = close;
      }
    }
    out += "%D{" + TranslateDateFormat(format) + "}";
    i = end;
  }
  return out;
}

}  // namespace

std::string TranslateDateFormat(const std::string& format) {
  if (format == "ISO8601") return "%Y-%m-%d %H:%M:%S,%q";
  if (format == "ABSOLUTE") return "%H:%M:%S,%q";
  if (format == "DATE") return "%d %b %Y %H:%M:%S,%q";
  std::string out;
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'') {  // quoted literal; '' is a single quote
      const auto close = format.find('\'', i + 1);
      if (close == i + 1) {
        out += '\'';
      } else {
        out += format.substr(i + 1, (close == std::string::npos ? format.size() : close) - i - 1);
      }
      i = close == std::string::npos ? format.size() : close + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    const auto field = DateField(c, run);
    if (!field.empty()) {
      out += field;
    } else {
      for (size_t k = 0; k < run; ++k) out += c == '%' ? "%%" : std::string(1, c);
    }
    i += run;
  }
  return out;
}

std::string TranslateLog4jProperties(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    const auto body = Trim(line);
    const auto equals = body.find('=');
    if (body.empty() || body.front() == '#' || body.front() == '!' || equals == std::string_view::npos) {
      out += line + "\n";
      continue;
    }
    std::string key(Trim(body.substr(0, equals)));
    std::string value(Trim(body.substr(equals + 1)));
    if (key.starts_with(kLog4jKey)) key = "log4cplus." + key.substr(kLog4jKey.size());
    if (value == kRollingFile) {
      value = kOwnRollingFile;
    } else if (value == kPatternLayout) {
      value = kOwnPatternLayout;
    } else if (value.starts_with(kLog4jClass)) {
      value = "log4cplus::" + value.substr(value.rfind('.') + 1);
    }
    if (key.ends_with(kPatternKey)) value = TranslatePattern(value);
    out += key + "=" + value + "\n";
  }
  return out;
}

}  // namespace zelog

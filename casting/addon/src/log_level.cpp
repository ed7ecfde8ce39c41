#include "casting/addon/src/log_level.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace addon {

std::string LoggerLevelLine(int level) {
  const char* word = "DEBUG";
  switch (level) {
    case 0: word = "OFF"; break;
    case 2: word = "INFO"; break;
    case 3: word = "WARN"; break;
    case 4: word = "ERROR"; break;
    case 5: word = "FATAL"; break;
    case 6: word = "TRACE"; break;
    case 7: word = "ALL"; break;
    default: break;
  }
  return std::string("log4j.logger.nexo_cm=") + word + ",nexo_cm";
}

int WriteLoggerLevel(const std::string& propertiesPath, int level) {
  std::vector<std::string> lines;
  {
    std::ifstream in(propertiesPath, std::ios::binary);
    if (!in) return -1;
    // Whole lines, however long: cutting one into pieces would split a setting in two.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (in.bad()) return -1;
  }
  if (lines.empty()) lines.emplace_back();
  lines.front() = LoggerLevelLine(level);
  std::ostringstream text;
  for (const std::string& line : lines) text << line << '\n';
  std::ofstream out(propertiesPath, std::ios::binary | std::ios::trunc);
  out << text.str();
  out.flush();
  return out ? 0 : -1;
}

}  // namespace addon

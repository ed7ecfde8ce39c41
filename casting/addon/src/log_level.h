// setLoglevel's work: the trace sink's "nexo_cm" logger level written as the first line of "log.properties".
#pragma once

#include <string>

namespace addon {

// "log4j.logger.nexo_cm=" and the level's word: 0 OFF, 2 INFO, 3 WARN, 4 ERROR, 5 FATAL, 6 TRACE, 7 ALL, any
// other DEBUG, each followed by ",nexo_cm".
std::string LoggerLevelLine(int level);

// Rewrites the file with its first line replaced by LoggerLevelLine(level) and every line ended by a line
// feed (an empty file gets that one line). 0 on success; -1 when the file cannot be read or written.
int WriteLoggerLevel(const std::string& propertiesPath, int level);

}  // namespace addon

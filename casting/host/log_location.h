// The folder the casting host logs into: chosen, created, given the template "log.properties" and told where the
// log file goes, before anything else of the host exists.
#pragma once

#include <string>
#include <vector>

namespace dravik {

// Longest path the host builds in the log folder, as the trace sink's properties are read into a buffer of this
// size (terminating NUL included) on the platforms the host comes from.
inline constexpr size_t kMaxLogPath = 260;
inline constexpr char kLogFileName[] = "nexo_pcclient.log";
inline constexpr char kPropertiesName[] = "log.properties";
inline constexpr char kLogFileKey[] = "log4j.appender.nexo_cm.File";

struct LogLocation {
  bool ok = false;
  std::string directory;  // ends with "/" when ok
  std::string error;      // why not, when not ok
  // Lines for the trace log once it is configured (never the host's standard output).
  std::vector<std::string> notes;
};

// The folder for `logDir`: "" selects $XDG_CONFIG_HOME (else $HOME/.config) + "/NexoClient/", anything else is used
// with one trailing "/". The folder is created when missing and given a copy of `templateDir` + "/log.properties"
// unless it already holds one; an existing file is never replaced. A folder whose log file path would not fit
// kMaxLogPath is refused, never cut.
LogLocation PrepareLogLocation(const char* logDir, const std::string& templateDir);

// Appends "log4j.appender.nexo_cm.File=<directory>nexo_pcclient.log" to the folder's "log.properties" unless a
// line with that key already names that file. False when the file cannot be opened.
bool PointPropertiesAtLogFile(const std::string& directory);

// Where the template lives: the working directory when the host program is Node.js or Electron (the template
// ships with the application, not with the runtime), else the program's own folder, unless only the installed
// template folder beside it (`../share/ovra-sender`, where the kit installs it) holds one.
std::string TemplateDirectory();
// The same for a program at `program` run from `workingDirectory`.
std::string TemplateDirectoryFor(const std::string& program, const std::string& workingDirectory);

}  // namespace dravik

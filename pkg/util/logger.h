#pragma once
// The levelled logger shared by the proxy, its sessions, the control endpoint and the bridge.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace util {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

class Logger {
 public:
  virtual ~Logger() = default;

  void Debugf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Infof(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Warnf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Errorf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Writes an already formatted message (no format directives are interpreted).
  virtual void Log(Level level, std::string_view message) = 0;
  virtual bool Enabled(Level level) const = 0;
  virtual void SetDebug(bool on) = 0;
  virtual void SetLabel(std::string label) = 0;
};

// Where loggers write: standard error, unless the program gave another file (a Windows service,
// which has no standard error, gives its log file) before making its loggers.
FILE* LogOutput();
void SetLogOutput(FILE* out);

// Writes one line per message: label, local date and time with its offset, level tag, message; when
// standard error is the journal, each line starts with the level's journald priority ("<3>").
// NOLINTNEXTLINE(readability-identifier-naming): the standard logger keeps the name the system gives it.
class defaultLogger final : public Logger {
 public:
  explicit defaultLogger(FILE* out = LogOutput()) : out_(out) {}

  void Log(Level level, std::string_view message) override;
  bool Enabled(Level level) const override { return static_cast<int>(level) >= level_.load(); }
  void SetDebug(bool on) override { level_ = on ? 0 : 1; }
  void SetLabel(std::string label) override;

 private:
  FILE* out_;
  std::atomic<int> level_{1};
  std::mutex mu_;  // keeps lines whole and guards label_
  std::string label_;
};

// A new defaultLogger on LogOutput() at level info with the given label.
std::shared_ptr<Logger> NewDefaultLogger(std::string label = "");

// "2006-01-02T15:04:05+07:00", local time with its offset from UTC (ISO 8601), the stamp every log line carries.
std::string LogTimestamp();

// `t` in the machine's time zone (localtime_r, localtime_s).
std::tm LocalTime(std::time_t t);

// True when standard error is connected to the journal: systemd names its stream's device and inode in
// JOURNAL_STREAM, which a redirected standard error no longer matches.
bool StderrIsJournal();

// One log line: [<priority> when `journal`] label, stamp, level tag, message, line end.
std::string LogLine(Level level, std::string_view label, std::string_view message, bool journal = StderrIsJournal());

// Outside text made safe for one log line: quotes, backslashes, control characters and bytes outside
// printable ASCII escaped ("\n", "\x1b"), so it can neither break the line nor pass for a line of
// its own.
std::string Escape(std::string_view text);
// The same in double quotes.
inline std::string Quote(std::string_view text) { return "\"" + Escape(text) + "\""; }

// Hides a secret for log lines and answers: keeps a short hint of its ends only.
std::string MaskSecret(std::string_view secret);

}  // namespace util

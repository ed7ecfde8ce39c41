#include "pkg/util/logger.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "pkg/util/error.h"

namespace util {

#define STRELL_LOGF(level)                     \
  do {                                         \
    if (!Enabled(level)) return;               \
    va_list args;                              \
    va_start(args, fmt);                       \
    std::string message = Vsprintf(fmt, args); \
    va_end(args);                              \
    Log(level, message);                       \
  } while (0)

void Logger::Debugf(const char* fmt, ...) { STRELL_LOGF(Level::Debug); }
void Logger::Infof(const char* fmt, ...) { STRELL_LOGF(Level::Info); }
void Logger::Warnf(const char* fmt, ...) { STRELL_LOGF(Level::Warn); }
void Logger::Errorf(const char* fmt, ...) { STRELL_LOGF(Level::Error); }

#undef STRELL_LOGF

std::string LogLine(Level level, std::string_view label, std::string_view message, bool journal) {
  static constexpr const char* kTags[] = {"[debug] ", "[info] ", "[warn] ", "[error] "};
  // sd-daemon(3) priorities: debug 7, info 6, warning 4, err 3.
  static constexpr const char* kPriorities[] = {"<7>", "<6>", "<4>", "<3>"};
  std::string stamp = LogTimestamp();
  std::string line;
  line.reserve(label.size() + stamp.size() + message.size() + 16);
  if (journal) line.append(kPriorities[static_cast<int>(level)]);
  line.append(label).append(stamp).append(" ").append(kTags[static_cast<int>(level)]).append(message);
  line.push_back('\n');
  return line;
}

void defaultLogger::Log(Level level, std::string_view message) {
  if (!Enabled(level)) return;
  std::lock_guard lock(mu_);
  std::string line = LogLine(level, label_, message, StderrIsJournal() && out_ == stderr);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void defaultLogger::SetLabel(std::string label) {
  std::lock_guard lock(mu_);
  label_ = std::move(label);
}

namespace {
std::atomic<FILE*> logOutput{stderr};
}  // namespace

FILE* LogOutput() { return logOutput.load(); }

void SetLogOutput(FILE* out) { logOutput = out; }

std::shared_ptr<Logger> NewDefaultLogger(std::string label) {
  auto logger = std::make_shared<defaultLogger>();
  logger->SetLabel(std::move(label));
  return logger;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out.push_back(static_cast<char>(c));
        } else {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        }
    }
  }
  return out;
}

std::string MaskSecret(std::string_view secret) {
  if (secret.empty()) return "";
  if (secret.size() <= 8) return std::string(secret.size(), '*');
  return std::string(secret.substr(0, 2)) + "****" + std::string(secret.substr(secret.size() - 2));
}

}  // namespace util

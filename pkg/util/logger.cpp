#include "pkg/util/logger.h"

#include <cstdarg>
#include <ctime>

#include "pkg/util/error.h"

namespace util {

#define STRELL_LOGF(level)                         \
  do {                                             \
    if (!Enabled(level)) return;                   \
    va_list args;                                  \
    va_start(args, fmt);                           \
    std::string message = Vsprintf(fmt, args);     \
    va_end(args);                                  \
    Log(level, message);                           \
  } while (0)

void Logger::Debugf(const char* fmt, ...) { STRELL_LOGF(Level::Debug); }
void Logger::Infof(const char* fmt, ...) { STRELL_LOGF(Level::Info); }
void Logger::Warnf(const char* fmt, ...) { STRELL_LOGF(Level::Warn); }
void Logger::Errorf(const char* fmt, ...) { STRELL_LOGF(Level::Error); }

#undef STRELL_LOGF

std::string LogTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return stamp;
}

void defaultLogger::Log(Level level, std::string_view message) {
  if (!Enabled(level)) return;
  static constexpr const char* kTags[] = {"[debug] ", "[info] ", "[warn] ", "[error] "};
  std::string stamp = LogTimestamp();
  std::lock_guard lock(mu_);
  std::string line;
  line.reserve(label_.size() + stamp.size() + message.size() + 12);
  line.append(label_).append(stamp).append(" ").append(kTags[static_cast<int>(level)]).append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void defaultLogger::SetLabel(std::string label) {
  std::lock_guard lock(mu_);
  label_ = std::move(label);
}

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

// Zelog over log4cplus: formats each message, hands it to the configured category, or to standard error
// until a configuration has been read.
#include "casting/platform/zelog/zelog.h"

#include <log4cplus/configurator.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>

#include "casting/platform/zelog/log4j_properties.h"
#include "casting/platform/zelog/pattern_layout.h"
#include "casting/platform/zelog/rolling_file_appender.h"

namespace {

// Configuration replaces the hierarchy under the exclusive lock; messages log under the shared one, so a
// message never reaches an appender that is being closed.
struct Sink {
  std::shared_mutex lock;
  bool closed = false;  // the process is exiting: log4cplus is about to be torn down, messages are dropped
  std::unique_ptr<log4cplus::Hierarchy> hierarchy;  // null: standard error
  log4cplus::Logger logger;
  // A run of identical messages is written once, then counted: a flood cannot roll the files over and
  // push out what came before it.
  std::mutex repeatLock;
  log4cplus::LogLevel lastLevel = log4cplus::NOT_SET_LOG_LEVEL;
  std::string lastText;
  uint64_t repeated = 0;
  // The message being logged, its capacity kept: not thread-local, as the host may log from its static
  // destructors, after the thread's own objects are gone.
  std::string text;
};

void CloseAtExit();

// Never destroyed: threads of the host may still log while the process exits.
Sink& TheSink() {
  static Sink* sink = [] {
    log4cplus::initialize();
    zelog::RollingFileAppender::Register();
    zelog::PatternLayout::Register();
    // Registered after log4cplus's own clean-up, so it runs first: detached threads of the host that still log
    // while the process exits would otherwise reach a torn-down log4cplus.
    std::atexit(CloseAtExit);
    return new Sink;
  }();
  return *sink;
}

// Waits for the messages being written, writes out what the files still buffer, then drops every later message.
void CloseAtExit() {
  Sink& sink = TheSink();
  std::unique_lock lock(sink.lock);
  sink.closed = true;
  if (sink.hierarchy) sink.hierarchy->shutdown();
}

// 2 error, 3 warning, 4 information, 5 debug; below 2 is fatal and above 5 is trace.
log4cplus::LogLevel ToLogLevel(int level) {
  if (level < 2) return log4cplus::FATAL_LOG_LEVEL;
  switch (level) {
    case 2: return log4cplus::ERROR_LOG_LEVEL;
    case 3: return log4cplus::WARN_LOG_LEVEL;
    case 4: return log4cplus::INFO_LOG_LEVEL;
    case 5: return log4cplus::DEBUG_LOG_LEVEL;
    default: return log4cplus::TRACE_LOG_LEVEL;
  }
}

// Formats into `text`, whose capacity is kept from one message to the next.
void Format(std::string& text, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (length < 0) {
    text = fmt;
  } else if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, length);
  } else {
    text.resize(length);
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
  }
}

std::string Format(const char* fmt, va_list args) {
  std::string text;
  Format(text, fmt, args);
  return text;
}

// wchar_t holds UTF-32 here; file names and categories are UTF-8 on this platform.
std::string ToUtf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const auto c = static_cast<char32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void WriteToStandardError(int level, const std::string& text) {
  const std::string line = log4cplus::getLogLevelManager().toString(ToLogLevel(level)) + " " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Formats only what the configured level lets through: debug traces cost little when they are off.
void Emit(int level, const char* fmt, va_list args) {
  Sink& sink = TheSink();
  std::shared_lock lock(sink.lock);
  if (sink.closed) return;
  if (!sink.hierarchy) {
    WriteToStandardError(level, Format(fmt, args));
    return;
  }
  const log4cplus::LogLevel logLevel = ToLogLevel(level);
  if (!sink.logger.isEnabledFor(logLevel)) return;
  std::lock_guard repeat(sink.repeatLock);
  std::string& text = sink.text;
  Format(text, fmt, args);
  if (logLevel == sink.lastLevel && text == sink.lastText) {
    ++sink.repeated;
    return;
  }
  if (sink.repeated > 0) {
    sink.logger.forcedLog(sink.lastLevel, "last message repeated " + std::to_string(sink.repeated) + " times");
    sink.repeated = 0;
  }
  sink.logger.forcedLog(logLevel, text);
  sink.lastLevel = logLevel;
  sink.lastText.swap(text);  // the old text's capacity takes the next message
}

// Reads the whole file; false with the reason in `error` when it cannot be read.
bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ok = false;
  } else if (!ok) {
    error = std::strerror(errno);
  }
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

extern "C" {

void trace(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Emit(level, fmt, args);
  va_end(args);
}

void trace_fun(unsigned level, const char* fmt, va_list args) { Emit(static_cast<int>(level), fmt, args); }

void logModuleInitByConfigFileW(const wchar_t* configPath, const wchar_t* category) {
  Sink& sink = TheSink();  // log4cplus initialised and Zelog's appenders known before the file is read
  const std::string path = ToUtf8(configPath);
  const std::string name = ToUtf8(category);
  std::string text;
  std::string error;
  auto hierarchy = std::make_unique<log4cplus::Hierarchy>();
  bool configured = ReadFile(path, text, error);
  if (configured) {
    try {
      std::istringstream translated(zelog::TranslateLog4jProperties(text));
      log4cplus::PropertyConfigurator(translated, *hierarchy).configure();
    } catch (const std::exception& e) {
      error = e.what();
      configured = false;
    }
  }
  if (!configured) {
    const std::string message =
        "Zelog: cannot read log configuration \"" + path + "\": " + error + "; logging to standard error\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
  }

  std::unique_ptr<log4cplus::Hierarchy> previous;
  {
    std::unique_lock lock(sink.lock);
    previous = std::move(sink.hierarchy);
    sink.logger = configured ? hierarchy->getInstance(name) : log4cplus::Logger();
    if (configured) sink.hierarchy = std::move(hierarchy);
    // A new file starts a new run; a count pending from the old one is dropped with it.
    sink.lastLevel = log4cplus::NOT_SET_LOG_LEVEL;
    sink.lastText.clear();
    sink.repeated = 0;
  }
  // No message is in flight on the previous hierarchy any more: close its files.
  if (previous) previous->shutdown();
}

}  // extern "C"

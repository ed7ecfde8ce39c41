/*
 * Turns each line the log facility lets through into text and keeps it in one process-wide list
 * for tests to query. Writers and readers share a mutex; the queries search a copy taken under it,
 * so other threads can go on logging meanwhile.
 */
#include "casting/base/testing/log_capture.h"

#include <cstdarg>
#include <cstdio>

#include "casting/base/ov_log.h"

namespace ovra {

namespace {

void captureHook(int level, const char* format, va_list args) {
  char text[4096];
  vsnprintf(text, sizeof(text), format, args);
  LogCapture::instance().add(level, text);
}

}  // namespace

LogCapture& LogCapture::instance() {
  static LogCapture* capture = [] {
    auto* created = new LogCapture();
    // Nothing after this line in the initialiser may log: the hook calls instance(), which is
    // still being initialised here. The object is never deleted, because the hook stays installed.
    ovLogSetTrace(captureHook);
    return created;
  }();
  return *capture;
}

void LogCapture::add(int level, const std::string& line) {
  // Cuts at the first match only, so a later "): " in the message survives: "x.cpp(7): hello"
  // matches at 7 and keeps "hello" from 10. A line without the marker is stored whole.
  size_t prefixEnd = line.find("): ");
  std::string text = prefixEnd == std::string::npos ? line : line.substr(prefixEnd + 3);
  std::lock_guard<std::mutex> guard(lock_);
  lines_.push_back({level, text});
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

size_t LogCapture::count(int level, const std::string& text) const {
  size_t n = 0;
  for (const Line& line : lines()) n += line.level == level && line.text == text;
  return n;
}

size_t LogCapture::countContaining(const std::string& part) const {
  size_t n = 0;
  for (const Line& line : lines()) n += line.text.find(part) != std::string::npos;
  return n;
}

std::string LogCapture::dump() const {
  std::string all;
  for (const Line& line : lines()) all += "[" + std::to_string(line.level) + "] " + line.text + "\n";
  return all;
}

}  // namespace ovra

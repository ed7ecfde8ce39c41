/*
 * Reads the system clock once per event for both seconds and milliseconds, then prints under one
 * process-wide lock so that lines from different threads do not mix.
 */
#include "tools/ovra_send/event_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace ovra_send {

void PrintEvent(const std::string& text) {
  static std::mutex mutex;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills the caller's own struct, so this step can stay outside the lock.
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::lock_guard<std::mutex> lock(mutex);
  // Flushed per line: the output is read while the cast goes on.
  std::printf("%s.%03dZ %s\n", stamp, static_cast<int>(millis), text.c_str());
  std::fflush(stdout);
}

}  // namespace ovra_send

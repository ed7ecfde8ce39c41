#pragma once
// Slows token guessing down per source address: a few failed logins are free, then the source
// must wait before its next attempt is heard, twice as long after each further failure.
#include <functional>
#include <mutex>
#include <unordered_map>

#include "pkg/socks/server.h"

namespace gateway {

struct ThrottleSettings {
  int freeFailures = 5;  // failures before the first wait
  util::Clock::duration firstWait = std::chrono::seconds(1);
  util::Clock::duration longestWait = std::chrono::seconds(60);
  util::Clock::duration memory = std::chrono::minutes(15);  // a source is forgotten this long after its last failure
  size_t sources = 100000;  // sources remembered at once; beyond, new ones are not tracked until old ones expire
};

class FailureThrottle final : public socks::LoginThrottle {
 public:
  using Settings = ThrottleSettings;
  using Now = std::function<util::Clock::time_point()>;

  explicit FailureThrottle(Settings settings = {}, Now now = util::Clock::now)
      : settings_(settings), now_(std::move(now)) {}

  bool Admit(const asio::ip::address& source) override;
  void Failed(const asio::ip::address& source) override;
  void Succeeded(const asio::ip::address& source) override;
  // A fleet of gateways has seen `failures` from `source` in all: the wait follows that count when it
  // is larger than this gateway's own.
  void FleetFailed(const asio::ip::address& source, int failures);
  // True while failures of `source` are remembered.
  bool Tracks(const asio::ip::address& source);

  // An IPv4 address, or the /64 network of an IPv6 one (a single host holds a whole /64).
  static std::string keyOf(const asio::ip::address& source);
  const Settings& settings() const { return settings_; }

 private:
  struct Record {
    int failures = 0;
    util::Clock::time_point lastFailure, waitUntil;
  };
  void forgetExpired(util::Clock::time_point now);
  // The record of `key`, a fresh one when it is new or expired; null when too many are held.
  Record* recordOf(std::string key, util::Clock::time_point now);
  void setWait(Record& r, int failures, util::Clock::time_point now);

  const Settings settings_;
  const Now now_;
  std::mutex mu_;
  std::unordered_map<std::string, Record> records_;
  util::Clock::time_point lastSweep_{};
};

}  // namespace gateway

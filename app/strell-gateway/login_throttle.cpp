#include "app/strell-gateway/login_throttle.h"

#include <algorithm>

namespace gateway {

std::string FailureThrottle::keyOf(const asio::ip::address& source) {
  if (source.is_v6() && !source.to_v6().is_v4_mapped()) {
    auto bytes = source.to_v6().to_bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), 8);
  }
  auto v4 = source.is_v4() ? source.to_v4() : asio::ip::make_address_v4(asio::ip::v4_mapped, source.to_v6());
  auto bytes = v4.to_bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool FailureThrottle::Admit(const asio::ip::address& source) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  auto it = records_.find(keyOf(source));
  if (it == records_.end()) return true;
  if (now - it->second.lastFailure > settings_.memory) {
    records_.erase(it);
    return true;
  }
  return now >= it->second.waitUntil;
}

FailureThrottle::Record* FailureThrottle::recordOf(std::string key, util::Clock::time_point now) {
  auto it = records_.find(key);
  if (it == records_.end()) {
    if (records_.size() >= settings_.sources) forgetExpired(now);
    if (records_.size() >= settings_.sources) return nullptr;
    it = records_.emplace(std::move(key), Record{}).first;
  } else if (now - it->second.lastFailure > settings_.memory) {
    it->second = Record{};
  }
  return &it->second;
}

void FailureThrottle::setWait(Record& r, int failures, util::Clock::time_point now) {
  r.failures = std::min(failures, settings_.freeFailures + 32);  // the wait is capped long before
  r.lastFailure = now;
  if (r.failures > settings_.freeFailures) {
    auto wait = settings_.firstWait;
    for (int i = settings_.freeFailures + 1; i < r.failures && wait < settings_.longestWait; ++i) wait *= 2;
    r.waitUntil = now + std::min(wait, settings_.longestWait);
  }
}

void FailureThrottle::Failed(const asio::ip::address& source) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  if (Record* r = recordOf(keyOf(source), now)) setWait(*r, r->failures + 1, now);
}

void FailureThrottle::FleetFailed(const asio::ip::address& source, int failures) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  if (Record* r = recordOf(keyOf(source), now); r && failures > r->failures) setWait(*r, failures, now);
}

bool FailureThrottle::Tracks(const asio::ip::address& source) {
  std::lock_guard lock(mu_);
  return records_.contains(keyOf(source));
}

void FailureThrottle::Succeeded(const asio::ip::address& source) {
  std::lock_guard lock(mu_);
  records_.erase(keyOf(source));
}

void FailureThrottle::forgetExpired(util::Clock::time_point now) {
  // At most once a second: a flood from new sources must not make every failure a full sweep.
  if (now - lastSweep_ < std::chrono::seconds(1)) return;
  lastSweep_ = now;
  std::erase_if(records_, [&](const auto& entry) { return now - entry.second.lastFailure > settings_.memory; });
}

}  // namespace gateway

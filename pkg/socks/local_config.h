#pragma once
// The configuration of one client instance. Filled once at launch; only the token and the open
// identifier change while the client runs, always together.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/socks/cipher_settings.h"
#include "pkg/socks/counters.h"
#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace socks {

class LocalConfig {
 public:
  std::string RAddr;
  std::string LAddr;
  bool Exit = false;
  // With Exit set, called once the gateway has rejected the token; the launcher ends the process
  // there, as a library never does.
  std::function<void(util::Logger&)> OnAuthRejected;
  bool NextCipher = false;
  std::string ExitCb;
  std::string CtlAddr;
  std::string MetricsAddr;  // the "/metrics" page on an address of its own; empty: only on the control endpoint
  std::vector<std::string> CtlAllowOrigins;  // web origins whose pages may send control requests
  // A half-closed session in which nothing moves for this long is ended.
  std::chrono::steady_clock::duration IdleTimeout = std::chrono::minutes(5);
  CipherSettings Keys;
  // The proxy's live figures; the control endpoint reads the same record.
  std::shared_ptr<ProxyCounters> Counters = std::make_shared<ProxyCounters>();

  // A record with its one-slot token queue and the watcher that applies queued pairs.
  static std::shared_ptr<LocalConfig> New();
  // A bare record: no queue, no watcher.
  LocalConfig() = default;
  LocalConfig(const LocalConfig&) = delete;
  LocalConfig& operator=(const LocalConfig&) = delete;

  // {openid, token}, read as one unit.
  std::pair<std::string, std::string> Credentials() const;
  void SetCredentials(std::string openid, std::string token);
  std::string Token() const { return Credentials().second; }
  std::string Openid() const { return Credentials().first; }

  std::shared_ptr<util::Logger> Logger() const;
  void SetLogger(std::shared_ptr<util::Logger> logger);

  // Queues a new pair for the watcher; blocks while the previous one has not been taken.
  void UpdateToken(std::string openid, std::string token);

 private:
  void watch();

  mutable std::mutex mu_;  // guards the pair and the logger
  std::string openid_, token_;
  std::shared_ptr<util::Logger> logger_;

  // The one-slot queue.
  std::mutex queueMu_;
  std::condition_variable queueCv_;
  std::optional<std::pair<std::string, std::string>> tokenChan_;
};

}  // namespace socks

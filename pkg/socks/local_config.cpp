#include "pkg/socks/local_config.h"

#include <thread>

namespace socks {

std::shared_ptr<LocalConfig> LocalConfig::New() {
  // The record lives as long as the process; the watcher keeps it alive.
  auto conf = std::make_shared<LocalConfig>();
  std::thread([conf] { conf->watch(); }).detach();
  return conf;
}

std::pair<std::string, std::string> LocalConfig::Credentials() const {
  std::lock_guard lock(mu_);
  return {openid_, token_};
}

void LocalConfig::SetCredentials(std::string openid, std::string token) {
  std::lock_guard lock(mu_);
  openid_ = std::move(openid);
  token_ = std::move(token);
}

std::shared_ptr<util::Logger> LocalConfig::Logger() const {
  std::lock_guard lock(mu_);
  return logger_;
}

void LocalConfig::SetLogger(std::shared_ptr<util::Logger> logger) {
  std::lock_guard lock(mu_);
  logger_ = std::move(logger);
}

void LocalConfig::UpdateToken(std::string openid, std::string token) {
  std::unique_lock lock(queueMu_);
  queueCv_.wait(lock, [this] { return !tokenChan_.has_value(); });
  tokenChan_.emplace(std::move(openid), std::move(token));
  queueCv_.notify_all();
}

void LocalConfig::watch() {
  for (;;) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(queueMu_);
      queueCv_.wait(lock, [this] { return tokenChan_.has_value(); });
      next = std::move(*tokenChan_);
      tokenChan_.reset();
      queueCv_.notify_all();
    }
    if (auto log = Logger()) log->Infof("set openid:%s token:%s", next.first.c_str(), util::MaskSecret(next.second).c_str());
    SetCredentials(std::move(next.first), std::move(next.second));
  }
}

}  // namespace socks

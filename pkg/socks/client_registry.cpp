#include "pkg/socks/client_registry.h"

#include <mutex>

namespace socks {
namespace {
constexpr size_t kMaxFreedIds = 100;
}  // namespace

void ClientRegistry::Register(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  std::unique_lock l(lock_);
  Account& account = accounts_[token];
  account.Token = token;
  if (!account.idQueue.empty()) {
    client->id = account.idQueue.front();
    account.idQueue.pop_front();
  } else {
    client->id = ++account.idOffset;
  }
  account.clients[client->id] = client;
}

void ClientRegistry::UnRegister(const std::shared_ptr<ClientV1>& client, const std::string& token) {
  std::unique_lock l(lock_);
  auto it = accounts_.find(token);
  if (it == accounts_.end()) return;
  Account& account = it->second;
  account.clients.erase(client->id);
  if (account.idQueue.size() < kMaxFreedIds) account.idQueue.push_back(client->id);
  if (account.clients.empty()) accounts_.erase(it);
}

size_t ClientRegistry::AccountCount() const {
  std::shared_lock l(lock_);
  return accounts_.size();
}

}  // namespace socks
